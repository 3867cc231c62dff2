// Launch at login through an XDG autostart entry: a desktop entry named
// after the application identifier in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart) that starts the program with no arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmor {

struct AutostartApp {
  std::string identifier;  // names the entry file
  std::string name;        // shown by session managers
  std::filesystem::path program;
};

// The running program under the configuration's identity.
AutostartApp autostart_app(const std::string& identifier, const std::string& product_name);

std::filesystem::path autostart_entry_path(const AutostartApp& app);

// Each answers the error text on failure.
std::optional<std::string> autostart_enable(const AutostartApp& app);
std::optional<std::string> autostart_disable(const AutostartApp& app);

struct AutostartState {
  bool enabled = false;
  std::optional<std::string> error;
};
// Enabled when the entry exists and is not hidden or switched off.
AutostartState autostart_is_enabled(const AutostartApp& app);

// The Exec value that starts `program` with no arguments, quoted and escaped
// as desktop entries require.
std::optional<std::string> desktop_exec_value(const std::filesystem::path& program);

}  // namespace velmor
