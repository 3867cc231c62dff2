// Reading a command's arguments from the invocation body: each argument by
// its camelCase key and kind, failing with the dispatcher's argument error
// before the command's body runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace velmor {

// An argument that cannot be read: its key and the reason.
class ArgError : public std::runtime_error {
 public:
  ArgError(std::string key, std::string reason)
      : std::runtime_error(reason), key_(std::move(key)), reason_(std::move(reason)) {}
  const std::string& key() const { return key_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string key_;
  std::string reason_;
};

// "invalid args `{key}` for command `{name}`: {reason}"
std::string format_arg_error(std::string_view command, const ArgError& error);

// The reason for a value of the wrong kind: "expected {what}, got {value}".
std::string expected_kind(std::string_view what, const Json& got);

// Kinds of the fields of a record argument.
enum class FieldKind { Text, TextList, Number };

struct RecordField {
  std::string_view name;
  FieldKind kind;
};

struct RecordShape {
  std::string_view name;
  std::span<const RecordField> fields;  // in declaration order
};

class CommandArgs {
 public:
  // `body` is the invocation's JSON body; a body that is no object has no
  // keys. With `raw_body` set the invocation carried bytes instead of JSON.
  CommandArgs(std::string_view command, const Json& body, bool raw_body);

  // Any JSON value, present.
  const Json& value(std::string_view key) const { return *lookup(key, true); }
  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  // A JSON object with the record's fields, or an array of the field values
  // in declaration order; answered as an object with every field checked.
  Json record(std::string_view key, const RecordShape& shape) const;

 private:
  const Json* lookup(std::string_view key, bool required) const;

  std::string command_;
  const Json* body_;
  bool raw_body_;
};

}  // namespace velmor
