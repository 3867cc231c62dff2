#include "shell/plugins/plugins.h"

#include "deep_link/deep_link.h"
#include "shell/plugins/window_state.h"

namespace velmor {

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
    } else {
      plugins.push_back(std::make_unique<ReservedPlugin>(std::string(id)));
    }
  }
  return plugins;
}

}  // namespace velmor
