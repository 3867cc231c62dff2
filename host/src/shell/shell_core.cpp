#include "shell/shell_core.h"

#include "app/diagnostics.h"

namespace velmor {

ShellBase::ShellBase(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir)
    : spec_(std::move(spec)), context_(std::move(context)), data_dir_(std::move(data_dir)) {}

void ShellBase::start_plugins() {
  for (auto& plugin : spec_.plugins) plugin->start(*this);
}

void ShellBase::window_created(Window& window) {
  for (auto& plugin : spec_.plugins) plugin->on_window_created(*this, window);
}

void ShellBase::run_setup() {
  if (!spec_.setup) return;
  if (auto error = spec_.setup(*this)) fatal_start_error("Failed to setup app", *error);
}

void ShellBase::window_event(Window& window, WindowEvent& event) {
  if (spec_.window_event_handler) spec_.window_event_handler(*this, window, event);
}

void ShellBase::route_invocation(Invocation invocation) {
  if (invocation.command.starts_with("plugin:")) {
    // The shell's own and its plugins' commands; none is served yet.
    invocation.responder.reject("Command " + invocation.command + " not found");
    return;
  }
  if (spec_.invoke_handler && spec_.invoke_handler(invocation)) return;
  invocation.responder.reject("Command " + invocation.command + " not found");
}

void ShellBase::exiting() {
  for (auto& plugin : spec_.plugins) plugin->on_exit(*this);
}

}  // namespace velmor
