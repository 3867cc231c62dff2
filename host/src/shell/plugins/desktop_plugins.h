// The plugins whose commands pages call, each answering "plugin:<id>|..."
// after the permission check: file system, OS information, HTTP,
// notifications, dialogs, shell, process, launch at login and global
// shortcuts. Each plugin applies its own scope on top of the check: the
// shell's program list and open rule, the HTTP address list, the file-system
// paths.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/call.h"

namespace velmor {

// A plugin that answers its commands from a table.
class CommandPlugin : public Plugin {
 public:
  using Plugin::Plugin;
  bool handle_command(Shell& shell, PluginCall& call) override { return commands_.handle(shell, call); }

 protected:
  CommandTable commands_;
};

std::unique_ptr<Plugin> make_fs_plugin();
std::unique_ptr<Plugin> make_os_plugin();
// A response body that its page has not read after `unread_body_timeout` is
// dropped.
inline constexpr std::chrono::milliseconds kUnreadBodyTimeout{60'000};
std::unique_ptr<Plugin> make_http_plugin(std::chrono::milliseconds unread_body_timeout = kUnreadBodyTimeout);
std::unique_ptr<Plugin> make_notification_plugin();
std::unique_ptr<Plugin> make_dialog_plugin();
std::unique_ptr<Plugin> make_shell_plugin();
std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_autostart_plugin();
std::unique_ptr<Plugin> make_global_shortcut_plugin();

// The shell plugin's built-in open rule: mailto:, tel:, http:// and https://
// targets only.
bool shell_open_allowed(std::string_view target);

// The event a window gets for each press and release of a global shortcut
// that its page registered; payload {shortcut, state: "Pressed"|"Released"}.
inline constexpr std::string_view kGlobalShortcutEvent = "global-shortcut://event";

// Accelerators: modifiers (Shift, Ctrl/Control/CommandOrControl, Alt/Option,
// Super/Meta/Cmd) and one key, joined by "+". Answers the canonical text
// ("Ctrl+Alt+K"), or nothing for a text that is not an accelerator.
std::optional<std::string> canonical_accelerator(std::string_view text);

// Whether a path passes the file-system scopes: allowed by an allow entry of
// any of them and refused by no deny entry. Entries are {path} with a
// directory variable ("$APPDATA") optionally followed by "/*" (its direct
// entries) or "/**" (everything below it).
bool path_in_scope(const std::string& path, const std::vector<const acl::ResolvedScope*>& scopes,
                   const std::string& identifier);

// Whether the process plugin asked for a restart; the main body then starts
// the program anew once the event loop has ended.
bool restart_requested();

}  // namespace velmor
