// The user's desktop preferences: close-to-tray and start-minimized, kept in
// desktop_settings.json in the data folder; the tray icon with its menu;
// how "main" appears at start; what closing "main" does; and the preference
// commands of the web client.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/outcome.h"
#include "shell/shell.h"

namespace velmor {

// Process-wide flags. Each access is a single load or store that needs no
// ordering against other data.
extern std::atomic<bool> close_to_tray;
extern std::atomic<bool> start_minimized;
extern std::atomic<bool> tray_created;  // false until the tray icon was built

inline constexpr const char* kDesktopSettingsFile = "desktop_settings.json";

std::optional<std::filesystem::path> desktop_settings_path(const Shell& shell);

// The file's exact text for the two flags (two-space indent, no newline at the end).
std::string desktop_settings_text(bool close_to_tray_value, bool start_minimized_value);

struct DesktopSettings {
  bool close_to_tray = false;
  bool start_minimized = false;
};

// The flags that the file's text sets over `current`: nothing for a text
// that is not JSON; members that are not booleans, and a value that is no
// object, leave `current` as it is.
std::optional<DesktopSettings> parse_desktop_settings(std::string_view text, DesktopSettings current);

// Sets the flags from the file. A missing, unreadable or non-JSON file
// changes nothing and prints nothing; members that are not booleans are
// ignored.
void load_desktop_settings(Shell& shell);
// Writes the current flags whole (a temporary file, then a rename); a
// failure leaves the old file and is not reported.
void save_desktop_settings(Shell& shell);

// Builds the tray icon once. Answers the error text when it cannot be built.
std::optional<std::string> ensure_tray_icon(Shell& shell);

// Minimises "main" when start-minimized is on, else unminimises, shows and
// focuses it.
void apply_startup_visibility(Shell& shell);

// Saves size, position and maximised state of "main"; a failure is logged.
void save_main_window_state(Shell& shell);

// The window-event handler: acts on close requests of "main" only.
void on_main_window_event(Shell& shell, Window& window, WindowEvent& event);

// Ends the process with `code` once answers already sent have gone out.
void exit_after_answer(Shell& shell, int code);

// Command bodies.
Outcome get_close_to_tray();
Outcome set_close_to_tray(Shell& shell, bool enabled);
Outcome get_start_minimized();
Outcome set_start_minimized(Shell& shell, bool enabled);
Outcome handle_close_request(Shell& shell);
Outcome get_autostart_enabled(Shell& shell);
Outcome set_autostart_enabled(Shell& shell, bool enabled);
Outcome set_window_frame_color(Shell& shell, const std::string& window_label, const std::string& color);

// "#rrggbb" with any number of leading "#" to the colour value
// red | green << 8 | blue << 16; nothing is trimmed. Answers the error text
// otherwise.
struct FrameColor {
  std::optional<std::uint32_t> value;
  std::string error;
};
FrameColor parse_frame_color(std::string_view color);

// Clears the flags; for tests that run several applications in one process.
void reset_desktop_preferences();

}  // namespace velmor
