/*
 * Reads typed arguments out of a call's JSON and routes the call to its handler by command name.
 * Presence, type and range checks throw an argument error, so a handler can use the returned value
 * directly. The command table is filled by chained registrations and then only searched.
 */
#include "shell/plugins/call.h"

#include <cmath>

namespace velmor {

CommandArgs PluginCall::reader() const {
  return CommandArgs(command, invocation.args, invocation.raw_body.has_value());
}

bool PluginCall::has(std::string_view key) const {
  const Json& a = args();
  // A raw body carries no keys, and an explicit null counts as absent, so callers fall back to
  // their default in both cases.
  if (invocation.raw_body || !a.is_object()) return false;
  auto it = a.find(std::string(key));
  return it != a.end() && !it->is_null();
}

const Json& PluginCall::value(std::string_view key) const { return reader().value(key); }

std::string PluginCall::text(std::string_view key) const { return reader().text(key); }

std::optional<std::string> PluginCall::optional_text(std::string_view key) const { return reader().optional_text(key); }

bool PluginCall::boolean(std::string_view key) const { return reader().boolean(key); }

double PluginCall::number(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_number()) throw error(key, expected_kind("a number", v));
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw error(key, "expected a finite number");
  return d;
}

std::int64_t PluginCall::integer(std::string_view key, std::int64_t min, std::int64_t max) const {
  const Json& v = value(key);
  if (!v.is_number_integer()) throw error(key, expected_kind("an integer", v));
  // Tested before the signed conversion, which would turn 9223372036854775808 into a negative
  // number and report the wrong value to the range check below.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(max)) throw error(key, "out of range");
  const std::int64_t n = v.get<std::int64_t>();
  if (n < min || n > max) throw error(key, "out of range");
  return n;
}

std::string not_supported(std::string_view invoke) {
  return "Command " + std::string(invoke) + " is not supported on this platform";
}

CommandTable& CommandTable::on(std::string command, Handler handler) {
  // Registering a name again replaces the earlier handler.
  handlers_[std::move(command)] = std::move(handler);
  return *this;
}

bool CommandTable::handle(Shell& shell, PluginCall& call) const {
  auto it = handlers_.find(call.command);
  if (it == handlers_.end()) return false;
  it->second(shell, call);
  return true;
}

}  // namespace velmor
