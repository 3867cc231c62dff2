// A "plugin:" invocation that passed the permission check, on its way to the
// core area or plugin that answers it: its argument readers, the scopes of
// the grants that admitted it, and a small table of command handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "acl/permission_table.h"
#include "commands/args.h"
#include "shell/shell.h"

namespace velmor {

struct PluginCall {
  std::string invoke;   // "plugin:window|set_size"
  std::string plugin;   // "window"
  std::string command;  // "set_size"
  Invocation invocation;
  // The command scopes of the matching grants, and the plugin's global scope.
  std::vector<const acl::ResolvedScope*> scopes;
  const acl::ResolvedScope* global_scope = nullptr;

  const Json& args() const { return invocation.args; }
  const std::string& window_label() const { return invocation.window_label; }

  // Argument readers (camelCase keys); each throws ArgError, which the
  // router answers with the dispatcher's argument error text.
  bool has(std::string_view key) const;
  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  std::int64_t integer(std::string_view key, std::int64_t min, std::int64_t max) const;
  std::uint64_t id(std::string_view key) const { return std::uint64_t(integer(key, 0, INT64_MAX)); }
  const Json& value(std::string_view key) const;  // any JSON value, present
  ArgError error(std::string_view key, std::string_view reason) const {
    return ArgError(std::string(key), std::string(reason));
  }
  // The dispatcher's reader over this call's arguments.
  CommandArgs reader() const;

  void resolve(const Json& value) { invocation.responder.resolve(value); }
  void reject(std::string_view error) { invocation.responder.reject(error); }
};

// The error of a granted command that this platform does not provide.
std::string not_supported(std::string_view invoke);

// The commands of one core area or plugin. A handler answers the call itself,
// now or later; an exception it throws is answered as its text.
class CommandTable {
 public:
  using Handler = std::function<void(Shell&, PluginCall&)>;
  CommandTable& on(std::string command, Handler handler);
  // False when the table has no command of that name.
  bool handle(Shell& shell, PluginCall& call) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace velmor
