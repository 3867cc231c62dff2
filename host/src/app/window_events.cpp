/*
 * Exits the program with code 0 on a close request for "main"; other events and windows are
 * ignored.
 */
#include "app/window_events.h"

#include "app/diagnostics.h"

namespace velmor {

void on_main_window_event(Shell& shell, Window& window, WindowEvent& event) {
  if (event.kind() != WindowEventKind::CloseRequested || window.label() != "main") return;
  log_info("[Desktop] Main window closed, exiting app");
  shell.exit(0);
}

}  // namespace velmor
