#include "shell/shell_core.h"

#include "app/diagnostics.h"
#include "deep_link/deep_link.h"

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
  // Application commands, and the deep-link query, are for the
  // application's own pages only.
  const bool own_page = invocation.origin == kAssetOrigin;
  if (invocation.command.starts_with("plugin:")) {
    // The shell's own and its plugins' commands.
    if (invocation.command == "plugin:deep-link|get_current") {
      if (own_page)
        invocation.responder.resolve(deep_link_get_current(*this));
      else
        invocation.responder.reject("Command " + invocation.command + " not allowed by ACL");
      return;
    }
    invocation.responder.reject("Command " + invocation.command + " not found");
    return;
  }
  if (!own_page) {
    invocation.responder.reject("Command " + invocation.command + " not allowed by ACL");
    return;
  }
  if (spec_.invoke_handler && spec_.invoke_handler(*this, invocation)) return;
  invocation.responder.reject("Command " + invocation.command + " not found");
}

void ShellBase::exiting() {
  for (auto& plugin : spec_.plugins) plugin->on_exit(*this);
}

}  // namespace velmor
