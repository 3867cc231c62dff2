/*
 * Turns the members of an invocation's JSON body into typed C++ values, or throws an ArgError that
 * names the key and the reason. The typed readers get their value through `lookup`, which settles
 * missing keys and byte payloads, and then check the kind themselves. No reader converts between
 * kinds: a number sent as a string is refused. The thrown error is made into the answer text by
 * `format_arg_error`. The reader keeps only a pointer to the body, so the body must outlive it.
 */
#include "commands/args.h"

#include <limits>

namespace velmor {
namespace {

// A short description of a JSON value for error texts; long strings are cut.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
    case Json::value_t::string: {
      // The dump adds the quotes and escapes non-ASCII characters, so the cut below works on plain
      // ASCII and cannot split a UTF-8 sequence.
      std::string text = value.dump(-1, ' ', /*ensure_ascii=*/true);
      // The first 64 characters include the opening quote; the four added ones restore a closing
      // quote, so a cut text is 68 characters long.
      if (text.size() > 66) text = text.substr(0, 64) + "...\"";
      return "the string " + text;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "the number " + value.dump();
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "a byte string";
  }
}

bool valid_field(const Json& value, FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return value.is_string();
    case FieldKind::Number:
      return value.is_number();
    case FieldKind::TextList:
      // An empty array passes as a list of strings; one item of another kind fails the whole list.
      if (!value.is_array()) return false;
      for (const auto& item : value) {
        if (!item.is_string()) return false;
      }
      return true;
  }
  return false;
}

std::string_view field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return "a string";
    case FieldKind::Number:
      return "a number";
    case FieldKind::TextList:
      return "an array of strings";
  }
  return "a value";
}

}  // namespace

std::string expected_kind(std::string_view what, const Json& got) {
  return "expected " + std::string(what) + ", got " + describe(got);
}

std::string format_arg_error(std::string_view command, const ArgError& error) {
  return "invalid args `" + error.key() + "` for command `" + std::string(command) + "`: " + error.reason();
}

CommandArgs::CommandArgs(std::string_view command, const Json& body, bool raw_body)
    : command_(command), body_(&body), raw_body_(raw_body) {}

// With `required` set this returns a valid pointer or throws, which is why callers dereference the
// result unchecked. The pointer leads into the caller's body, not to a copy.
const Json* CommandArgs::lookup(std::string_view key, bool required) const {
  // Checked before anything else, so a byte payload fails even for an optional key instead of
  // reading as absent.
  if (raw_body_) {
    throw ArgError(std::string(key), "command " + command_ + " expected a value for key " + std::string(key) +
                                         " but the IPC call used a bytes payload");
  }
  if (body_->is_object()) {
    auto it = body_->find(key);
    if (it != body_->end()) return &*it;
  }
  if (required) throw ArgError(std::string(key), "command " + command_ + " missing required key " + std::string(key));
  return nullptr;
}

std::string CommandArgs::text(std::string_view key) const {
  const Json& v = *lookup(key, true);
  if (!v.is_string()) throw ArgError(std::string(key), expected_kind("a string", v));
  return v.get<std::string>();
}

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const Json* v = lookup(key, false);
  // A missing key and an explicit null mean the same here; a value of another kind is still an
  // error.
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw ArgError(std::string(key), expected_kind("a string or null", *v));
  return v->get<std::string>();
}

bool CommandArgs::boolean(std::string_view key) const {
  const Json& v = *lookup(key, true);
  if (!v.is_boolean()) throw ArgError(std::string(key), expected_kind("a boolean", v));
  return v.get<bool>();
}

std::uint32_t CommandArgs::u32(std::string_view key) const {
  const Json& v = *lookup(key, true);
  // The JSON library stores integers as signed or unsigned depending on how the value was made, so
  // both forms are tried. 4294967295 is accepted; 4294967296 fails both range checks and reaches
  // the throw, as does 2.0, which is stored as a float.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
      v.get<std::int64_t>() <= std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
    return static_cast<std::uint32_t>(v.get<std::int64_t>());
  }
  // Negative, fractional, too large or not a number at all.
  throw ArgError(std::string(key), expected_kind("an unsigned 32-bit integer", v));
}

// Brings both accepted forms into one object keyed by field name, then checks the kinds once for
// both. An error carries the key of the whole argument, with the field named in the reason.
Json CommandArgs::record(std::string_view key, const RecordShape& shape) const {
  const Json& v = *lookup(key, true);
  const std::string record_name(shape.name);
  Json out = Json::object();
  if (v.is_array()) {
    if (v.size() != shape.fields.size()) {
      throw ArgError(std::string(key), "record " + record_name + " takes " + std::to_string(shape.fields.size()) +
                                           " values in an array, got " + std::to_string(v.size()));
    }
    // Values are matched by position, so reordering the fields of a shape changes what an array
    // argument means.
    for (std::size_t i = 0; i < shape.fields.size(); ++i) out[std::string(shape.fields[i].name)] = v[i];
  } else if (v.is_object()) {
    // Walks the shape's fields rather than the object's members, so members the shape does not
    // know are left out of the result without an error.
    for (const auto& field : shape.fields) {
      auto it = v.find(field.name);
      if (it == v.end()) {
        throw ArgError(std::string(key), "record " + record_name + " is missing the field " + std::string(field.name));
      }
      out[std::string(field.name)] = *it;
    }
  } else {
    throw ArgError(std::string(key), expected_kind("an object or an array for record " + record_name, v));
  }
  for (const auto& field : shape.fields) {
    const Json& value = out[std::string(field.name)];
    if (!valid_field(value, field.kind)) {
      throw ArgError(std::string(key), "field " + std::string(field.name) + " of record " + record_name + ": " +
                                           expected_kind(field_kind_name(field.kind), value));
    }
  }
  return out;
}

}  // namespace velmor
