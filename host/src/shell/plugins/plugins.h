// The plugins of the desktop shell, in the order in which the application
// registers and starts them. Plugins whose features come later take their
// place in the order now and only record that they started.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace velmor {

inline constexpr std::array<std::string_view, 13> kPluginOrder = {
    "single-instance", "deep-link",       "fs",        "os",      "http",         "notification", "dialog", "shell",
    "process",         "global-shortcut", "autostart", "updater", "window-state",
};

// A plugin that holds its place in the start order and does nothing else yet.
class ReservedPlugin : public Plugin {
 public:
  using Plugin::Plugin;
};

// The thirteen plugins in registration order.
std::vector<std::unique_ptr<Plugin>> make_plugins();

}  // namespace velmor
