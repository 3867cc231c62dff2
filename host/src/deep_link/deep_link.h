// Deep links of the program's URL scheme and the hand-over from later
// launches: the check over an argument list, the current links kept for the
// pages, the reaction of the running instance to a second launch, and the
// two plugins (single instance, deep link) that bring them in at start.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace velmor {

// The schemes of the deep-link plugin's settings.
std::vector<std::string> deep_link_schemes(const Context& context);

// The URL text when `args` is exactly the program path and one argument
// that parses as an absolute URL of one of `schemes`; nothing otherwise.
std::optional<std::string> deep_link_in_arguments(const std::vector<std::string>& args,
                                                  const std::vector<std::string>& schemes);

// The current links, managed by the deep-link plugin.
struct DeepLinkState {
  std::vector<std::string> schemes;
  std::mutex mutex;
  std::optional<std::vector<std::string>> current;
};

// Stores an accepted link as the current one and announces it to every
// window with "deep-link://new-url".
void check_deep_link_arguments(Shell& shell, const std::vector<std::string>& args);

// The answer of "plugin:deep-link|get_current": an array of URL texts, or
// null when no link arrived.
Json deep_link_get_current(Shell& shell);

// A later launch's hand-over, on the main thread of the running instance.
void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

// `["a", "b"]`, each entry quoted with backslashes, quotes and control
// characters escaped.
std::string format_argument_list(const std::vector<std::string>& args);

class SingleInstancePlugin : public Plugin {
 public:
  SingleInstancePlugin() : Plugin("single-instance") {}

 protected:
  void on_start(Shell& shell) override;
};

class DeepLinkPlugin : public Plugin {
 public:
  DeepLinkPlugin() : Plugin("deep-link") {}
  // "get_current", after the permission check.
  bool handle_command(Shell& shell, PluginCall& call) override;

 protected:
  void on_start(Shell& shell) override;
};

}  // namespace velmor
