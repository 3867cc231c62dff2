#include "shell/plugins/call.h"

#include <cmath>

namespace velmor {

ArgError::ArgError(std::string_view key, std::string_view command, std::string_view reason)
    : std::runtime_error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                         "`: " + std::string(reason)) {}

namespace {

const char* kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::number_float:
      return "floating point number";
    default:
      return "integer";
  }
}

}  // namespace

bool PluginCall::has(std::string_view key) const {
  const Json& a = args();
  if (!a.is_object()) return false;
  auto it = a.find(std::string(key));
  return it != a.end() && !it->is_null();
}

const Json& PluginCall::value(std::string_view key) const {
  const Json& a = args();
  if (!a.is_object()) throw error(key, "the arguments are not an object");
  auto it = a.find(std::string(key));
  if (it == a.end()) throw error(key, "missing required key " + std::string(key));
  return *it;
}

std::string PluginCall::text(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_string()) throw error(key, std::string("expected a string, got ") + kind_of(v));
  return v.get<std::string>();
}

std::optional<std::string> PluginCall::optional_text(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return text(key);
}

bool PluginCall::boolean(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_boolean()) throw error(key, std::string("expected a boolean, got ") + kind_of(v));
  return v.get<bool>();
}

double PluginCall::number(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_number()) throw error(key, std::string("expected a number, got ") + kind_of(v));
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw error(key, "expected a finite number");
  return d;
}

std::int64_t PluginCall::integer(std::string_view key, std::int64_t min, std::int64_t max) const {
  const Json& v = value(key);
  if (!v.is_number_integer()) throw error(key, std::string("expected an integer, got ") + kind_of(v));
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(max)) throw error(key, "out of range");
  const std::int64_t n = v.get<std::int64_t>();
  if (n < min || n > max) throw error(key, "out of range");
  return n;
}

std::string not_supported(std::string_view invoke) {
  return "Command " + std::string(invoke) + " is not supported on this platform";
}

CommandTable& CommandTable::on(std::string command, Handler handler) {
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
