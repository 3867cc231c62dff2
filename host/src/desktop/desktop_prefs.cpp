/*
 * Keeps the desktop preferences in atomic flags and turns them into window and tray behaviour.
 * Loading fills the flags from the settings file, the setters change a flag and then write both
 * saved values, and the startup and close handlers read them. The window's close event and the
 * close command follow the same path: with close-to-tray on, the tray icon is made first and only
 * then is the window hidden; otherwise the program exits. Settings must be loaded before
 * apply_startup_visibility, or it acts on the default.
 */
#include "desktop/desktop_prefs.h"

#include <system_error>

#include "app/diagnostics.h"
#include "app/files.h"
#include "platform/autostart_xdg.h"
#include "platform/frame_color.h"
#include "shell/plugins/window_state.h"

namespace velmor {

std::atomic<bool> close_to_tray{false};
std::atomic<bool> start_minimized{false};
// Set once the tray exists and not saved; it keeps ensure_tray_icon from making a second icon.
std::atomic<bool> tray_created{false};

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

const char* bool_text(bool value) { return value ? "true" : "false"; }

bool is_main(std::string_view label) { return label == "main"; }

// Brings the window back from both states these functions put it in, hidden and minimised.
void show_main(Shell& shell) {
  Window* main = shell.get_window("main");
  if (!main) return;
  main->show();
  main->unminimize();
  main->set_focus();
}

void on_tray_menu_event(Shell& shell, const std::string& id) {
  if (id == "show") {
    show_main(shell);
  } else if (id == "quit") {
    // Only for this run: the file keeps the saved preference.
    close_to_tray.store(false, kRelaxed);
    shell.exit(0);
  }
}

void on_tray_icon_event(Shell& shell, const TrayIconEvent& event) {
  // Acts on the release only, so a click that reports both press and release shows the window
  // once.
  if (event.kind == TrayEventKind::Click && event.button == TrayButton::Left && event.released) show_main(shell);
}

AutostartApp this_app(const Shell& shell) {
  return autostart_app(shell.context().config.identifier, shell.context().config.product_name);
}

}  // namespace

std::optional<std::filesystem::path> desktop_settings_path(const Shell& shell) {
  auto dir = shell.data_dir();
  if (dir.empty()) return std::nullopt;
  return dir / kDesktopSettingsFile;
}

std::string desktop_settings_text(bool close_to_tray_value, bool start_minimized_value) {
  nlohmann::ordered_json json;
  json["close_to_tray"] = close_to_tray_value;
  json["start_minimized"] = start_minimized_value;
  return json.dump(2);
}

// Keys that are missing or not booleans keep the value passed in, and JSON that isn't an object
// changes nothing; only text that doesn't parse gives no result. With both flags false,
// {"start_minimized": true, "close_to_tray": 1} turns on start_minimized alone.
std::optional<DesktopSettings> parse_desktop_settings(std::string_view text, DesktopSettings current) {
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::nullopt;
  if (json.is_object()) {
    if (auto it = json.find("close_to_tray"); it != json.end() && it->is_boolean())
      current.close_to_tray = it->get<bool>();
    if (auto it = json.find("start_minimized"); it != json.end() && it->is_boolean())
      current.start_minimized = it->get<bool>();
  }
  return current;
}

void load_desktop_settings(Shell& shell) {
  auto path = desktop_settings_path(shell);
  if (!path) return;
  auto text = read_whole_file(*path);
  if (!text) return;
  auto settings =
      parse_desktop_settings(*text, DesktopSettings{close_to_tray.load(kRelaxed), start_minimized.load(kRelaxed)});
  if (!settings) return;
  close_to_tray.store(settings->close_to_tray, kRelaxed);
  start_minimized.store(settings->start_minimized, kRelaxed);
  log_info(std::string("[Desktop] Loaded settings: close_to_tray=") + bool_text(close_to_tray.load(kRelaxed)) +
           ", start_minimized=" + bool_text(start_minimized.load(kRelaxed)));
}

// Writes both flags at once, so a setter must store its new value before calling this.
void save_desktop_settings(Shell& shell) {
  auto path = desktop_settings_path(shell);
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  // A failed write keeps the change for this run only, without a message.
  (void)write_file_atomically(*path,
                              desktop_settings_text(close_to_tray.load(kRelaxed), start_minimized.load(kRelaxed)));
}

// Returns nothing when the icon exists or was just made, and the error text otherwise, so a value
// here means failure.
std::optional<std::string> ensure_tray_icon(Shell& shell) {
  if (tray_created.load(kRelaxed)) return std::nullopt;
  TraySpec spec;
  spec.menu = {TrayMenuItem{"show", "Show Velmor"}, TrayMenuItem{"quit", "Quit"}};
  spec.tooltip = "Velmor";
  spec.icon = shell.context().default_window_icon;
  if (spec.icon.rgba.empty()) return std::string("default_window_icon() returned None — cannot build tray icon");
  // The callbacks hold a reference to shell, which must outlive the tray.
  spec.on_menu = [&shell](const std::string& id) { on_tray_menu_event(shell, id); };
  spec.on_icon_event = [&shell](const TrayIconEvent& event) { on_tray_icon_event(shell, event); };
  if (auto error = shell.create_tray(std::move(spec))) return error;
  // Set only after success, so a failed attempt is tried again at the next call.
  tray_created.store(true, kRelaxed);
  return std::nullopt;
}

void apply_startup_visibility(Shell& shell) {
  Window* main = shell.get_window("main");
  if (!main) return;
  if (start_minimized.load(kRelaxed)) {
    main->minimize();
    log_info("[Desktop] Started minimized");
  } else {
    main->unminimize();
    main->show();
    main->set_focus();
  }
}

void save_main_window_state(Shell& shell) {
  if (auto error = save_window_state(shell)) log_error("[Desktop] Saving window state failed: " + *error);
}

void exit_after_answer(Shell& shell, int code) {
  // Queued behind the answer of the running command, which is sent once
  // its body returns.
  shell.run_on_main_thread([&shell, code] { shell.exit(code); });
}

void on_main_window_event(Shell& shell, Window& window, WindowEvent& event) {
  if (event.kind() != WindowEventKind::CloseRequested || !is_main(window.label())) return;
  if (!close_to_tray.load(kRelaxed)) {
    log_info("[Desktop] Main window closed, exiting app");
    // An event handler has no command answer to wait for, so it exits at once, unlike
    // handle_close_request.
    shell.exit(0);
    return;
  }
  if (!tray_created.load(kRelaxed)) {
    if (auto error = ensure_tray_icon(shell)) {
      log_error("[Desktop] Tray create-on-close failed: " + *error +
                " — closing normally to avoid stranding the window");
      shell.exit(0);
      return;
    }
  }
  // Reached only once a tray icon exists; on every other path the close isn't prevented.
  event.prevent_close();
  save_main_window_state(shell);
  window.hide();
  log_info("[Desktop] Window hidden to tray instead of closing");
}

Outcome get_close_to_tray() { return Outcome::success(close_to_tray.load(kRelaxed)); }

Outcome set_close_to_tray(Shell& shell, bool enabled) {
  close_to_tray.store(enabled, kRelaxed);
  // Saved before the tray is tried: if the icon fails, the command reports failure but the
  // preference stays on, and the next close tries the icon again.
  save_desktop_settings(shell);
  log_info(std::string("[Desktop] Close to tray set to: ") + bool_text(enabled));
  // Turning the preference off leaves an existing icon in place.
  if (enabled) {
    if (auto error = ensure_tray_icon(shell)) {
      log_error("[Desktop] Failed to create tray icon on enable: " + *error);
      return Outcome::failure("Couldn't create the tray icon: " + *error);
    }
    log_info("[Desktop] Tray icon ensured (close_to_tray enabled at runtime)");
  }
  return Outcome::success();
}

Outcome get_start_minimized() { return Outcome::success(start_minimized.load(kRelaxed)); }

Outcome set_start_minimized(Shell& shell, bool enabled) {
  start_minimized.store(enabled, kRelaxed);
  save_desktop_settings(shell);
  log_info(std::string("[Desktop] Start minimized set to: ") + bool_text(enabled));
  return Outcome::success();
}

// Serves a close asked for by a command rather than by the window event. A missing main window
// counts as done.
Outcome handle_close_request(Shell& shell) {
  Window* main = shell.get_window("main");
  if (!main) return Outcome::success();
  if (close_to_tray.load(kRelaxed)) {
    // Hiding with no tray icon would leave no way back to the window: the
    // icon is made first, and without one the program closes as usual.
    std::optional<std::string> tray_error = ensure_tray_icon(shell);
    if (!tray_error) {
      save_main_window_state(shell);
      main->hide();
      log_info("[Desktop] Custom close → hidden to tray");
      return Outcome::success();
    }
    log_error("[Desktop] Tray create-on-close failed: " + *tray_error +
              " — closing normally to avoid stranding the window");
  }
  log_info("[Desktop] Custom close → exiting app");
  exit_after_answer(shell, 0);
  return Outcome::success();
}

Outcome get_autostart_enabled(Shell& shell) {
  AutostartState state = autostart_is_enabled(this_app(shell));
  // An error is passed on as a failure, so that a failed lookup doesn't read as "off".
  if (state.error) return Outcome::failure(*state.error);
  return Outcome::success(state.enabled);
}

Outcome set_autostart_enabled(Shell& shell, bool enabled) {
  const AutostartApp app = this_app(shell);
  if (auto error = enabled ? autostart_enable(app) : autostart_disable(app)) return Outcome::failure(*error);
  return Outcome::success();
}

// Accepts any number of leading "#", also none, then six hex digits in either case. Red lands in
// the lowest byte: "#1e90ff" gives 0x1e, 0x90 shifted by 8 and 0xff shifted by 16, so 0x00ff901e.
FrameColor parse_frame_color(std::string_view color) {
  std::string_view hex = color;
  while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6) return {std::nullopt, "expected #rrggbb, got " + std::string(color)};
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::uint32_t value = 0;
  for (int i = 0; i < 3; ++i) {
    const int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return {std::nullopt, "invalid digit found in string"};
    value |= std::uint32_t(hi * 16 + lo) << (8 * i);
  }
  return {value, {}};
}

Outcome set_window_frame_color(Shell& shell, const std::string& window_label, const std::string& color) {
  // The colour is checked before the window, so a bad colour is reported even when the window is
  // gone.
  FrameColor parsed = parse_frame_color(color);
  if (!parsed.value) return Outcome::failure(parsed.error);
  Window* window = shell.get_window(window_label);
  if (!window) return Outcome::failure("the window " + window_label + " no longer exists");
  set_window_border_color(*window, *parsed.value);
  return Outcome::success();
}

// Resets the flags in memory only; the settings file and a tray icon already made are left as they
// are.
void reset_desktop_preferences() {
  close_to_tray.store(false, kRelaxed);
  start_minimized.store(false, kRelaxed);
  tray_created.store(false, kRelaxed);
}

}  // namespace velmor
