/*
 * Builds the shell's plugin list by walking kPluginOrder and turning each id into an object, so
 * the order of the result is the order of that array. Ids with a constructor of their own are
 * matched in make_plugins; the rest go through make_command_plugin, whose nullptr sends an id on
 * to ReservedPlugin.
 */
#include "shell/plugins/plugins.h"

#include "deep_link/deep_link.h"
#include "shell/plugins/desktop_plugins.h"
#include "shell/plugins/window_state.h"

namespace velmor {

namespace {

// The plugins whose commands pages call (see desktop_plugins.h).
std::unique_ptr<Plugin> make_command_plugin(std::string_view id) {
  if (id == "fs") return make_fs_plugin();
  if (id == "os") return make_os_plugin();
  if (id == "http") return make_http_plugin();
  if (id == "notification") return make_notification_plugin();
  if (id == "dialog") return make_dialog_plugin();
  if (id == "shell") return make_shell_plugin();
  if (id == "process") return make_process_plugin();
  if (id == "global-shortcut") return make_global_shortcut_plugin();
  if (id == "autostart") return make_autostart_plugin();
  // Null means "not a command plugin", not an error: the caller then falls through to its last
  // branch.
  return nullptr;
}

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (std::string_view id : kPluginOrder) {
    if (id == "single-instance") {
      plugins.push_back(std::make_unique<SingleInstancePlugin>());
    } else if (id == "deep-link") {
      plugins.push_back(std::make_unique<DeepLinkPlugin>());
    } else if (id == "window-state") {
      // Size, position and maximised state of "main" only.
      plugins.push_back(
          std::make_unique<WindowStatePlugin>(kStateSize | kStatePosition | kStateMaximized, is_main_window_label));
    } else if (auto plugin = make_command_plugin(id)) {
      plugins.push_back(std::move(plugin));
    } else {
      // With the present order only "updater" gets here.
      plugins.push_back(std::make_unique<ReservedPlugin>(std::string(id)));
    }
  }
  return plugins;
}

}  // namespace velmor
