/*
 * Passes window hooks and the exit to the plugins in registration order, and finds who answers an
 * invocation. Application commands go to the one invoke handler after an origin check; commands
 * that start with "plugin:" must pass the permission table before a core area or plugin sees them.
 * Page listeners are kept by window label and event, under a mutex separate from the one for
 * permission checks.
 */
#include "shell/shell_core.h"

#include <algorithm>

#include "acl/permission_table.h"
#include "app/diagnostics.h"
#include "shell/plugins/core_areas.h"

namespace velmor {

// make_core_areas receives this object half built: the spec, context, directory and state exist by
// then, but the mutexes and the listener map, declared after core_areas_, do not.
ShellBase::ShellBase(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir)
    : spec_(std::move(spec)),
      context_(std::move(context)),
      data_dir_(std::move(data_dir)),
      core_areas_(make_core_areas(*this)) {}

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
    route_plugin_command(std::move(invocation));
    return;
  }
  // Application commands are for the application's own pages only, by the
  // same rule as the permission check of plugin commands.
  if (!is_app_page_origin(*context_, invocation.origin)) {
    invocation.responder.reject("Command " + invocation.command + " not allowed by ACL");
    return;
  }
  // A handler that answers false must leave the responder in place, since the rejection below
  // still needs it.
  if (spec_.invoke_handler && spec_.invoke_handler(*this, invocation)) return;
  invocation.responder.reject("Command " + invocation.command + " not found");
}

// "plugin:<name>|<command>": the permission check of the calling window and
// page, then the core area or plugin of that name.
void ShellBase::route_plugin_command(Invocation invocation) {
  // Kept as a separate copy, because rest points into this text and the invocation is moved away
  // further down.
  const std::string invoke = invocation.command;
  const std::string_view rest = std::string_view(invoke).substr(std::string_view("plugin:").size());
  const auto bar = rest.find('|');
  // For "plugin:event|listen" this gives the plugin "event" and the command "listen". Without a
  // bar the whole rest becomes the plugin name, and the test below rejects the call.
  const std::string plugin(rest.substr(0, bar));
  const std::string command(bar == std::string_view::npos ? "" : rest.substr(bar + 1));

  const CommandTable* area = nullptr;
  Plugin* owner = nullptr;
  // Core areas are looked up first, so a registered plugin with the same id does not take over
  // their commands.
  if (auto it = core_areas_.find(plugin); it != core_areas_.end()) {
    area = &it->second;
  } else {
    for (auto& p : spec_.plugins) {
      if (p->id() == plugin) owner = p.get();
    }
  }
  const acl::PermissionTable* table = context_->permissions.get();
  if (bar == std::string_view::npos || command.empty() || (!area && !owner) || !table) {
    invocation.responder.reject("Command " + invoke + " not found");
    return;
  }

  PluginCall call;
  {
    // Covers the check and the reading of the scopes, and is released before the command runs, so
    // a long command does not hold up other checks.
    std::lock_guard lock(acl_mutex_);
    auto grants = table->check(invoke, invocation.window_label, invocation.webview_label,
                               is_app_page_origin(*context_, invocation.origin));
    if (!grants) {
      invocation.responder.reject("Command " + invoke + " not allowed by ACL");
      return;
    }
    for (const acl::GrantEntry* grant : *grants) {
      if (grant->scope) call.scopes.push_back(table->command_scope(*grant->scope));
    }
    call.global_scope = table->global_scope(plugin);
  }
  call.invoke = invoke;
  call.plugin = plugin;
  call.command = command;
  call.invocation = std::move(invocation);

  try {
    const bool handled = area ? area->handle(*this, call) : owner->handle_command(*this, call);
    if (handled) return;
  } catch (const ArgError& e) {
    call.reject(format_arg_error(call.command, e));
    return;
  } catch (const std::exception& e) {
    call.reject(e.what());
    return;
  }
  // A command the table grants but this platform does not provide, or a name
  // that only looks like a command.
  const acl::Manifest* manifest = table->manifest(area ? "core:" + plugin : plugin);
  // The binary search relies on the manifest's commands being sorted; one out of order could be
  // reported as not found instead of not supported.
  const bool known = manifest && std::binary_search(manifest->commands.begin(), manifest->commands.end(), command);
  call.reject(known ? not_supported(invoke) : "Command " + invoke + " not found");
}

bool ShellBase::listens(std::string_view label, std::string_view event) const {
  std::lock_guard lock(listeners_mutex_);
  auto window = listeners_.find(label);
  if (window == listeners_.end()) return false;
  auto it = window->second.find(std::string(event));
  return it != window->second.end() && !it->second.empty();
}

std::uint64_t ShellBase::add_listener(const std::string& label, const std::string& event) {
  std::lock_guard lock(listeners_mutex_);
  const std::uint64_t id = next_listener_++;
  listeners_[label][event].push_back(id);
  return id;
}

void ShellBase::remove_listener(const std::string& label, const std::string& event, std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  auto window = listeners_.find(label);
  if (window == listeners_.end()) return;
  auto it = window->second.find(event);
  if (it == window->second.end()) return;
  std::erase(it->second, id);
  if (it->second.empty()) window->second.erase(it);
}

void ShellBase::page_reset(const std::string& label) {
  {
    // Released before the plugins are told: the mutex is not recursive, so a plugin that called
    // listens from its on_page_reset would otherwise deadlock.
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(label);
  }
  for (auto& plugin : spec_.plugins) plugin->on_page_reset(*this, label);
}

void ShellBase::exiting() {
  for (auto& plugin : spec_.plugins) plugin->on_exit(*this);
}

}  // namespace velmor
