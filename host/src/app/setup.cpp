#include "app/setup.h"

#include <chrono>

#include "app/diagnostics.h"
#include "app/files.h"
#include "desktop/desktop_prefs.h"
#include "integrations/integrations.h"
#include "shell/plugins/window_state.h"
#include "updater/updater.h"
#include "voice/capture_permissions.h"

namespace velmor {

std::optional<std::string> setup_app(Shell& shell) {
  // This is the only instance now: what interrupted writes of earlier runs
  // left beside the host's own files goes.
  if (!shell.data_dir().empty()) remove_stale_temporaries(shell.data_dir(), {kDesktopSettingsFile, kWindowStateFile});
  load_desktop_settings(shell);

  if (close_to_tray.load(std::memory_order_relaxed)) {
    if (auto error = ensure_tray_icon(shell)) {
      // Ending here would end every later start as well, since the saved
      // preference stays on: run this time without closing to the tray.
      log_error("[Desktop] Couldn't create the tray icon: " + *error + " — close to tray is off for this run");
      close_to_tray.store(false, std::memory_order_relaxed);
    } else {
      log_info("[Desktop] Tray icon created (close_to_tray is enabled)");
    }
  }

  shell.state().manage(std::make_shared<UpdaterState>());

  init_integrations(shell);

  Window* main = shell.get_window("main");
  if (!main) {
    // Going on would leave a process with no window that still holds the
    // single-instance role, so every later launch would vanish into it.
    log_error("[Setup] Failed to get main window for styling.");
    return std::string("the window \"main\" does not exist");
  }
  main->show();

  if (auto error = main->with_native_webview(
          [&shell](NativeWebview& webview) { fix_webview_capture_permissions(shell, webview); })) {
    log_error("[Windows] Could not reach the WebView2 webview to fix microphone permission: " + *error);
  }

  if (!start_minimized.load(std::memory_order_relaxed) && bundle_install_kind() == InstallKind::Automatic) {
    open_update_window(shell, apply_startup_visibility);
  } else {
    apply_startup_visibility(shell);
    run_background_updater(shell, std::chrono::seconds(0));
  }
  return std::nullopt;
}

}  // namespace velmor
