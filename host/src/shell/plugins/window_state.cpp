/*
 * Turns window placements into JSON records on disk and back into size, position and maximised
 * calls on new windows. Reading is strict per record but lenient per file: one damaged record is
 * dropped and the others survive. At creation a window's label is filtered, remembered in tracked_
 * and its record applied through plan_restore. Saving reads the old file again, merges the live
 * placements over it with capture_state and replaces the file whole. Failures travel as exceptions
 * up to on_window_created and save_window_state, which turn them into a log line or an error text.
 */
#include "shell/plugins/window_state.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "app/diagnostics.h"
#include "app/files.h"

namespace velmor {

// The keys must stay the same as in from_json, which refuses a record that lacks even one of them.
void to_json(Json& json, const WindowStateRecord& r) {
  json = Json{{"width", r.width},
              {"height", r.height},
              {"x", r.x},
              {"y", r.y},
              {"prev_x", r.prev_x},
              {"prev_y", r.prev_y},
              {"maximized", r.maximized},
              {"visible", r.visible},
              {"decorated", r.decorated},
              {"fullscreen", r.fullscreen}};
}

namespace {

// Reads one required field and throws if it is missing, of another JSON type or too large or small
// for T. A width of 4294967295 is accepted, 4294967296 is out of range, and 800.0 is refused
// because it is not an integer.
template <class T>
void read_field(const Json& json, const char* key, T& out) {
  const Json& v = json.at(key);
  // Tested before the number branch because std::is_unsigned_v<bool> is also true.
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) throw std::invalid_argument(std::string(key) + " is not a boolean");
    out = v.get<bool>();
  } else {
    if (!v.is_number_integer()) throw std::invalid_argument(std::string(key) + " is not an integer");
    if constexpr (std::is_unsigned_v<T>) {
      // The JSON parser stores integers without a minus sign as unsigned, so a parsed integer that
      // fails this test is negative.
      if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<T>::max()) throw std::invalid_argument(std::string(key) + " is out of range");
        out = static_cast<T>(n);
        return;
      }
      throw std::invalid_argument(std::string(key) + " is negative");
    } else {
      // Clamped before the conversion to a signed type: 18446744073709551615 would otherwise wrap
      // to -1 and pass as a coordinate. Clamped, it fails the range check below.
      auto n = v.is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX))
                                      : v.get<std::int64_t>();
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
        throw std::invalid_argument(std::string(key) + " is out of range");
      }
      out = static_cast<T>(n);
    }
  }
}

}  // namespace

// A throw partway leaves r half filled. parse_window_states doesn't see that, because get() fails
// before anything is put in the map.
void from_json(const Json& json, WindowStateRecord& r) {
  read_field(json, "width", r.width);
  read_field(json, "height", r.height);
  read_field(json, "x", r.x);
  read_field(json, "y", r.y);
  read_field(json, "prev_x", r.prev_x);
  read_field(json, "prev_y", r.prev_y);
  read_field(json, "maximized", r.maximized);
  read_field(json, "visible", r.visible);
  read_field(json, "decorated", r.decorated);
  read_field(json, "fullscreen", r.fullscreen);
}

WindowStates read_window_states(const std::filesystem::path& file) {
  // Missing, unreadable or no regular file (a FIFO is never waited on): no
  // saved states.
  const auto text = read_whole_file(file);
  if (!text) return {};
  return parse_window_states(*text, file.string());
}

WindowStates parse_window_states(std::string_view text, const std::string& where) {
  WindowStates states;
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) throw std::runtime_error(where + " does not hold a JSON object");
  for (const auto& [label, value] : json.items()) {
    try {
      states.emplace(label, value.get<WindowStateRecord>());
    } catch (const std::exception&) {
      // A damaged record is dropped; the window opens at its configured place.
    }
  }
  return states;
}

void write_window_states(const std::filesystem::path& file, const WindowStates& states) {
  // Starts as an object so that an empty map is written as "{}"; a default Json would be written
  // as "null", which parse_window_states refuses.
  Json json = Json::object();
  for (const auto& [label, record] : states) json[label] = record;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) throw std::runtime_error("cannot create " + file.parent_path().string() + ": " + ec.message());
  if (auto error = write_file_atomically(file, json.dump())) throw std::runtime_error(*error);
}

RestorePlan plan_restore(const WindowStateRecord& saved, const std::vector<Monitor>& monitors, unsigned flags) {
  RestorePlan plan;
  // Zero is the record's default and means no size was ever saved, so the window keeps its
  // configured one.
  if ((flags & kStateSize) && saved.width > 0 && saved.height > 0) plan.size = {{saved.width, saved.height}};
  if (flags & kStatePosition) {
    // Only the saved top-left point is tested. With one 1920x1080 monitor at 0,0, a saved 2500,100
    // yields no position, while size and maximised state are still restored. An empty monitor list
    // gives no position either.
    bool on_screen = std::any_of(monitors.begin(), monitors.end(),
                                 [&](const Monitor& m) { return m.bounds.contains(saved.x, saved.y); });
    if (on_screen) plan.position = {{saved.x, saved.y}};
  }
  plan.maximize = (flags & kStateMaximized) && saved.maximized;
  return plan;
}

WindowStateRecord capture_state(const Placement& placement, const std::optional<WindowStateRecord>& previous,
                                unsigned flags) {
  WindowStateRecord r = previous.value_or(WindowStateRecord{});
  if (flags & kStateSize) {
    r.width = placement.normal.width;
    r.height = placement.normal.height;
  }
  if (flags & kStatePosition) {
    // The old position must be copied before it is overwritten: saved x 100 and current x 300 give
    // prev_x 100 and x 300. On a first save prev_x is 0.
    r.prev_x = r.x;
    r.prev_y = r.y;
    r.x = placement.normal.x;
    r.y = placement.normal.y;
  }
  if (flags & kStateMaximized) r.maximized = placement.maximized;
  r.visible = placement.visible;
  r.decorated = placement.decorated;
  r.fullscreen = placement.fullscreen;
  return r;
}

bool is_main_window_label(std::string_view label) { return label == "main"; }

WindowStatePlugin::WindowStatePlugin(unsigned flags, Filter filter)
    : Plugin("window-state"), flags_(flags), filter_(std::move(filter)) {}

void WindowStatePlugin::on_start(Shell& shell) {
  // Registered without ownership so that save_window_state can reach it; the
  // application owns its plugins for the life of the process.
  shell.state().manage(std::shared_ptr<WindowStatePlugin>(this, [](WindowStatePlugin*) {}));
}

std::filesystem::path WindowStatePlugin::file(Shell& shell) const { return shell.data_dir() / kWindowStateFile; }

void WindowStatePlugin::on_window_created(Shell& shell, Window& window) {
  if (!filter_(window.label())) return;
  // Tracked before the file is read, so that a window whose saved state can't be read is still
  // saved later. The search keeps a label single when its window is closed and created again.
  if (std::find(tracked_.begin(), tracked_.end(), window.label()) == tracked_.end()) {
    tracked_.push_back(window.label());
  }
  WindowStates states;
  try {
    states = read_window_states(file(shell));
  } catch (const std::exception& e) {
    log_error(std::string("[Desktop] Ignoring the saved window state: ") + e.what());
    return;
  }
  auto it = states.find(window.label());
  if (it == states.end()) return;
  RestorePlan plan = plan_restore(it->second, shell.monitors(), flags_);
  if (plan.size) window.set_size(plan.size->first, plan.size->second);
  if (plan.position) window.set_position(plan.position->first, plan.position->second);
  // Maximising comes last, so that the saved size and position are applied before the window fills
  // the screen.
  if (plan.maximize) window.set_maximized(true);
}

void WindowStatePlugin::save(Shell& shell) {
  WindowStates previous;
  try {
    previous = read_window_states(file(shell));
  } catch (const std::exception&) {
    // Replaced below by what the windows hold now.
  }
  WindowStates states;
  // Records whose label the filter refuses are dropped from the file here; the accepted ones form
  // the base that live windows overwrite.
  for (const auto& [label, record] : previous) {
    if (filter_(label)) states.emplace(label, record);
  }
  for (const auto& label : tracked_) {
    Window* window = shell.get_window(label);
    // A tracked window that is already closed keeps the record from the previous file.
    if (!window) continue;
    std::optional<WindowStateRecord> before;
    if (auto it = states.find(label); it != states.end()) before = it->second;
    states[label] = capture_state(window->placement(), before, flags_);
  }
  write_window_states(file(shell), states);
}

// A failed save is only logged, so it doesn't stop the exit.
void WindowStatePlugin::on_exit(Shell& shell) {
  if (auto error = save_window_state(shell)) log_error("[Desktop] Saving window state failed: " + *error);
}

std::optional<std::string> save_window_state(Shell& shell) {
  auto plugin = shell.state().try_get<WindowStatePlugin>();
  if (!plugin) return "the window-state plugin is not registered";
  try {
    plugin->save(shell);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace velmor
