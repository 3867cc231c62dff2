#include "app/setup.h"

#include "app/diagnostics.h"

namespace velmor {

std::optional<std::string> setup_app(Shell& shell) {
  Window* main = shell.get_window("main");
  if (!main) {
    log_error("[Setup] Failed to get main window for styling.");
    return std::nullopt;
  }
  main->when_page_loaded([&shell] {
    if (Window* window = shell.get_window("main")) {
      window->unminimize();
      window->show();
      window->set_focus();
    }
  });
  return std::nullopt;
}

}  // namespace velmor
