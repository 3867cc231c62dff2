// Window-state plugin: keeps the placement of tracked windows in
// ".window-state.json" in the data folder, restores it when a tracked window
// is created and saves it at exit and on request. The file is one JSON object
// from window label to a record of all ten fields; this program applies only
// size, position and the maximised state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace velmor {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
};

void to_json(Json& json, const WindowStateRecord& record);
void from_json(const Json& json, WindowStateRecord& record);  // throws on a missing or mistyped field

using WindowStates = std::map<std::string, WindowStateRecord>;

// Reads the file; entries that are not valid records are skipped. Throws
// std::runtime_error when the file exists but is not a JSON object.
WindowStates read_window_states(const std::filesystem::path& file);
// The same over the file's text; `where` names the file in the error.
WindowStates parse_window_states(std::string_view text, const std::string& where);
// Writes the whole file through a temporary file and a rename.
void write_window_states(const std::filesystem::path& file, const WindowStates& states);

enum StateFlags : unsigned {
  kStateSize = 1u << 0,
  kStatePosition = 1u << 1,
  kStateMaximized = 1u << 2,
};

struct RestorePlan {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
  bool maximize = false;
};

// What to apply to a newly created window: the saved size, the saved
// position only when it lies on one of `monitors`, and the maximised state.
RestorePlan plan_restore(const WindowStateRecord& saved, const std::vector<Monitor>& monitors, unsigned flags);

// The record to save for a window, given its current placement and what was
// saved before (kept for the kinds not tracked).
WindowStateRecord capture_state(const Placement& placement, const std::optional<WindowStateRecord>& previous,
                                unsigned flags);

// "main" exactly, byte for byte.
bool is_main_window_label(std::string_view label);

class WindowStatePlugin : public Plugin {
 public:
  using Filter = std::function<bool(std::string_view label)>;
  WindowStatePlugin(unsigned flags, Filter filter);

  void on_window_created(Shell& shell, Window& window) override;
  void on_exit(Shell& shell) override;

  // Saves every tracked window that exists; throws std::runtime_error.
  void save(Shell& shell);

 protected:
  void on_start(Shell& shell) override;

 private:
  std::filesystem::path file(Shell& shell) const;
  unsigned flags_;
  Filter filter_;
  std::vector<std::string> tracked_;  // labels of tracked windows created so far
};

// Saves the placement of "main" through the window-state plugin, if registered.
// Answers the error text on failure.
std::optional<std::string> save_window_state(Shell& shell);

}  // namespace velmor
