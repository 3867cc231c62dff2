/*
 * Converts the integrations file, the install request and the answers between JSON and the typed
 * records. File text is parsed into a tree of Nodes that keep byte offsets, and the read_
 * functions walk it into a Config, so a message can name line and column. The request arrives
 * already parsed, so the value_ functions read it directly and its errors carry no place. Both
 * sets of readers throw Fault, which the two entry points catch and return as ReadError. Writing
 * joins the text by hand, which fixes member order and layout.
 */
#include "integrations/records.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>

namespace velmor {
namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------
// Reading text: the SAX events build a small tree that keeps every member in
// text order (repeated keys included) with the byte offsets that messages
// name; the typed readers then walk that tree.
// ---------------------------------------------------------------------------

constexpr int kMaxDepth = 128;

// An input iterator over the text that remembers how far the parser has read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // The counter lives outside the iterator because the parser advances a copy of its own;
  // whichever copy moves, the TreeBuilder sees the new count.
  CountingIterator(const char* p, std::size_t* consumed, const char* begin)
      : p_(p), consumed_(consumed), begin_(begin) {}
  reference operator*() const { return *p_; }
  // After k characters have been read the counter is k, so the last one read is at offset k - 1.
  // The offsets in the tree rest on this.
  CountingIterator& operator++() {
    ++p_;
    *consumed_ = std::size_t(p_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_ = nullptr;
  std::size_t* consumed_ = nullptr;
  const char* begin_ = nullptr;
};

// `kind` tells which value field holds something. For a scalar `start` equals `end`, the offset of
// its last byte; arrays and objects get their opening bracket as `start`. `members` and `key_ends`
// grow together, so index m means the same member in both.
struct Node {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_ = 0;
  double number = 0;
  std::string text;
  std::size_t start = 0;                                               // offset of the first byte
  std::size_t end = 0;                                                 // offset of the last byte
  std::vector<std::unique_ptr<Node>> items;                            // arrays
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> members;  // objects
  std::vector<std::size_t> key_ends;                                   // offset of each key's closing quote
};

// Receives the parser's events and hangs each new node under the container on top of the stack. A
// handler that answers false stops the parse. `consumed` is held by reference and must be the
// counter that the iterators advance, as each offset is worked out from it at the moment of the
// event.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const std::size_t& consumed) : text_(text), consumed_(consumed) {}

  bool null() { return scalar(Node::Kind::Null, false); }
  bool boolean(bool v) {
    Node* n = add(Node::Kind::Boolean, false);
    n->boolean = v;
    return true;
  }
  bool number_integer(std::int64_t v) {
    add(Node::Kind::Integer, true)->integer = v;
    return true;
  }
  bool number_unsigned(std::uint64_t v) {
    add(Node::Kind::Unsigned, true)->unsigned_ = v;
    return true;
  }
  bool number_float(double v, const std::string&) {
    add(Node::Kind::Float, true)->number = v;
    return true;
  }
  bool string(std::string& v) {
    add(Node::Kind::String, false)->text = std::move(v);
    return true;
  }
  bool binary(std::vector<std::uint8_t>&) { return false; }
  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool key(std::string& k) {
    pending_key_ = std::move(k);
    pending_key_end_ = last();
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& e) {
    // The library counts the characters read, starting from 1, so the offset of the last one is
    // one less; 0 is kept as it is to avoid wrapping.
    error_position_ = position == 0 ? 0 : position - 1;
    syntax_message_ = e.what();
    last_token_ = last_token;
    return false;
  }

  std::unique_ptr<Node> root;
  // When this is set the parse stopped without a parse_error event, so no syntax message exists
  // and the caller must test this flag first.
  bool depth_exceeded = false;
  std::size_t depth_position = 0;
  std::optional<std::string> syntax_message_;
  std::size_t error_position_ = 0;
  std::string last_token_;

 private:
  std::size_t last() const { return consumed_ == 0 ? 0 : consumed_ - 1; }
  // Numbers are recognised one character late; the end of the text reads
  // nothing further.
  std::size_t number_end() const {
    if (consumed_ == 0) return 0;
    // When the text itself ends with the number, no extra character was read: for "12" the count
    // is 2 and the last digit is at offset 1.
    if (consumed_ >= text_.size() && is_number_char(text_.back())) return text_.size() - 1;
    // Otherwise the character after the number has been read as well: in {"a":12} the number is
    // reported once the brace is read, at count 8, so its last digit is at offset 6.
    return consumed_ >= 2 ? consumed_ - 2 : 0;
  }
  static bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  }

  Node* add(Node::Kind kind, bool is_number) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->end = is_number ? number_end() : last();
    node->start = node->end;
    Node* raw = node.get();
    attach(std::move(node));
    return raw;
  }
  bool scalar(Node::Kind kind, bool is_number) {
    add(kind, is_number);
    return true;
  }
  void attach(std::unique_ptr<Node> node) {
    // With no container open the node is the top-level value and becomes the root.
    if (stack_.empty()) {
      root = std::move(node);
      return;
    }
    Node* parent = stack_.back();
    if (parent->kind == Node::Kind::Array) {
      parent->items.push_back(std::move(node));
    } else {
      // The key event came just before its value, so the pending key belongs to this node; moving
      // it out leaves the field ready for the next key.
      parent->members.emplace_back(std::move(pending_key_), std::move(node));
      parent->key_ends.push_back(pending_key_end_);
    }
  }
  bool open(Node::Kind kind) {
    // Tested before the push, so 128 containers may be open at once and the 129th is refused. This
    // also bounds the recursion of the readers that walk the tree.
    if (int(stack_.size()) >= kMaxDepth) {
      depth_exceeded = true;
      depth_position = last();
      return false;
    }
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->start = last();
    // The raw pointer stays valid after the move, since the parent owns the node on the heap and a
    // growing vector moves only the owning pointers.
    Node* raw = node.get();
    attach(std::move(node));
    stack_.push_back(raw);
    return true;
  }
  bool close() {
    stack_.back()->end = last();
    stack_.pop_back();
    return true;
  }

  std::string_view text_;
  const std::size_t& consumed_;
  std::vector<Node*> stack_;
  std::string pending_key_;
  std::size_t pending_key_end_ = 0;
};

// Raised by the typed readers; `offset` is where reading stopped.
struct Fault {
  std::string message;
  std::optional<std::size_t> offset;
};

// Goes through a Json value so that file and request errors share the wording of describe_found.
// Arrays and objects are passed empty, because only their kind is named.
std::string found_of(const Node& n) {
  Json v;
  switch (n.kind) {
    case Node::Kind::Null:
      v = nullptr;
      break;
    case Node::Kind::Boolean:
      v = n.boolean;
      break;
    case Node::Kind::Integer:
      v = n.integer;
      break;
    case Node::Kind::Unsigned:
      v = n.unsigned_;
      break;
    case Node::Kind::Float:
      v = n.number;
      break;
    case Node::Kind::String:
      v = n.text;
      break;
    case Node::Kind::Array:
      v = Json::array();
      break;
    case Node::Kind::Object:
      v = Json::object();
      break;
  }
  return describe_found(v);
}

[[noreturn]] void wrong_type(const Node& n, std::string_view what) {
  // An array or object is reported at its opening bracket, a scalar at its last byte.
  throw Fault{"invalid type: " + found_of(n) + ", expected " + std::string(what),
              n.kind == Node::Kind::Array || n.kind == Node::Kind::Object ? n.start : n.end};
}

std::string read_text(const Node& n) {
  if (n.kind != Node::Kind::String) wrong_type(n, "a string");
  return n.text;
}

// Whole numbers are accepted as well, so 30 and 30.0 read alike.
float read_f32(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Integer:
      return float(n.integer);
    case Node::Kind::Unsigned:
      return float(n.unsigned_);
    case Node::Kind::Float:
      return float(n.number);
    default:
      wrong_type(n, "f32");
  }
}

// Takes only whole numbers. 65536 and -1 are an invalid value, while 80.0 is a Float node and so
// an invalid type.
std::uint16_t read_u16(const Node& n) {
  if (n.kind == Node::Kind::Unsigned) {
    if (n.unsigned_ > 65535) throw Fault{"invalid value: " + found_of(n) + ", expected u16", n.end};
    return std::uint16_t(n.unsigned_);
  }
  if (n.kind == Node::Kind::Integer) {
    if (n.integer < 0 || n.integer > 65535) throw Fault{"invalid value: " + found_of(n) + ", expected u16", n.end};
    return std::uint16_t(n.integer);
  }
  wrong_type(n, "u16");
}

std::vector<std::string> read_blocks(const Node& n) {
  if (n.kind != Node::Kind::Array) wrong_type(n, "a sequence");
  std::vector<std::string> out;
  for (const auto& item : n.items) out.push_back(read_text(*item));
  return out;
}

// Reads a record from an object (by key) or an array (by position). `read`
// is called with each field's index and value; `required` counts the fields
// an array must hold.
template <class ReadField>
void read_record(const Node& n, std::string_view name, const std::vector<std::string_view>& fields,
                 std::size_t required, ReadField&& read) {
  if (n.kind == Node::Kind::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (std::size_t m = 0; m < n.members.size(); ++m) {
      const auto& [key, value] = n.members[m];
      // The field count stands for "no such field", so an unknown key is skipped, even when it is
      // repeated.
      std::size_t index = fields.size();
      for (std::size_t f = 0; f < fields.size(); ++f) {
        if (fields[f] == key) index = f;
      }
      if (index == fields.size()) continue;
      // The tree keeps repeated keys, which is what makes this check possible; the fault points at
      // the closing quote of the second one.
      if (seen[index]) throw Fault{"duplicate field `" + key + "`", n.key_ends[m]};
      seen[index] = true;
      read(index, *value);
    }
    // Only the first `required` names are checked, so optional fields must stand at the end of the
    // list.
    for (std::size_t f = 0; f < required; ++f) {
      if (!seen[f]) throw Fault{"missing field `" + std::string(fields[f]) + "`", n.end};
    }
    return;
  }
  if (n.kind == Node::Kind::Array) {
    for (std::size_t i = 0; i < n.items.size(); ++i) {
      if (i >= fields.size()) throw Fault{"trailing characters", n.items[i]->start};
      read(i, *n.items[i]);
    }
    // The length is judged after the elements are read, so a wrong type in an early element is
    // reported first. The message names the full field count: [80] read as a Config gives "invalid
    // length 1, expected struct Config with 3 elements".
    if (n.items.size() < required) {
      throw Fault{"invalid length " + std::to_string(n.items.size()) + ", expected struct " + std::string(name) +
                      " with " + std::to_string(fields.size()) + " elements",
                  n.end};
    }
    return;
  }
  wrong_type(n, "struct " + std::string(name));
}

GsiSpec read_spec(const Node& n) {
  GsiSpec spec;
  // The order of the names is the order of the cases below and also that of the elements in the
  // array form, so all three must change together.
  read_record(n, "GsiSpec", {"blocks", "throttle", "buffer", "heartbeat", "timeout"}, 5,
              [&](std::size_t i, const Node& v) {
                switch (i) {
                  case 0:
                    spec.blocks = read_blocks(v);
                    break;
                  case 1:
                    spec.throttle = read_f32(v);
                    break;
                  case 2:
                    spec.buffer = read_f32(v);
                    break;
                  case 3:
                    spec.heartbeat = read_f32(v);
                    break;
                  default:
                    spec.timeout = read_f32(v);
                }
              });
  return spec;
}

Installed read_installed(const Node& n) {
  Installed out;
  read_record(n, "Installed", {"steamAppId", "cfgPath", "spec"}, 3, [&](std::size_t i, const Node& v) {
    if (i == 0) out.steamAppId = read_text(v);
    if (i == 1) out.cfgPath = read_text(v);
    if (i == 2) out.spec = read_spec(v);
  });
  return out;
}

std::map<std::string, Installed> read_installed_map(const Node& n) {
  if (n.kind != Node::Kind::Object) wrong_type(n, "a map");
  std::map<std::string, Installed> out;
  // A repeated id is no error here, unlike a repeated field: the later entry replaces the earlier
  // one, but both must read correctly.
  for (const auto& [key, value] : n.members) out[key] = read_installed(*value);
  return out;
}

Config read_config(const Node& n) {
  Config config;
  // Only the first two fields are required; without "installed" the map keeps its default value.
  read_record(n, "Config", {"port", "token", "installed"}, 2, [&](std::size_t i, const Node& v) {
    if (i == 0) config.port = read_u16(v);
    if (i == 1) config.token = read_text(v);
    if (i == 2) config.installed = read_installed_map(v);
  });
  return config;
}

std::string with_place(const std::string& message, std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < text.size() && i <= offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The JSON library's own syntax message, without its "[json.exception…]"
// prefix and its byte count.
std::string syntax_text(const std::string& what) {
  std::string text = what;
  if (auto close = text.find("] "); text.rfind("[json.exception", 0) == 0 && close != std::string::npos) {
    text = text.substr(close + 2);
  }
  // The place is added by the caller, in the file reader's own form.
  if (text.rfind("parse error at line ", 0) == 0) {
    if (auto colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
  }
  return text;
}

// ---------------------------------------------------------------------------
// Reading a parsed value (the invoke's argument).
// ---------------------------------------------------------------------------

[[noreturn]] void value_wrong_type(const Json& v, std::string_view what) {
  // A parsed value no longer knows its place in the text, so the fault has no offset.
  throw Fault{"invalid type: " + describe_found(v) + ", expected " + std::string(what), std::nullopt};
}

std::string value_text(const Json& v) {
  if (!v.is_string()) value_wrong_type(v, "a string");
  return v.get<std::string>();
}

float value_f32(const Json& v) {
  if (!v.is_number()) value_wrong_type(v, "f32");
  return float(v.get<double>());
}

std::vector<std::string> value_blocks(const Json& v) {
  if (!v.is_array()) value_wrong_type(v, "a sequence");
  std::vector<std::string> out;
  for (const auto& item : v) out.push_back(value_text(item));
  return out;
}

// `i` is an index into kRequestFields. The object form finds it by name and the array form uses
// the element's position, so the cases must follow the order of that table.
void value_request_field(InstallGsiRequest& r, std::size_t i, const Json& v) {
  switch (i) {
    case 0:
      r.integrationId = value_text(v);
      break;
    case 1:
      r.steamAppId = value_text(v);
      break;
    case 2:
      r.cfgDir = value_text(v);
      break;
    case 3:
      r.blocks = value_blocks(v);
      break;
    case 4:
      r.throttle = value_f32(v);
      break;
    case 5:
      r.buffer = value_f32(v);
      break;
    case 6:
      r.heartbeat = value_f32(v);
      break;
    default:
      r.timeout = value_f32(v);
  }
}

// The length 8 of this table is written out again in read_install_gsi_request, so a new field must
// be added there and in value_request_field too.
constexpr std::string_view kRequestFields[] = {"integrationId", "steamAppId", "cfgDir",    "blocks",
                                               "throttle",      "buffer",     "heartbeat", "timeout"};

// ---------------------------------------------------------------------------
// Writing.
// ---------------------------------------------------------------------------

std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

// `indent` is the indentation of the line that holds the opening brace. The brace itself is not
// indented, because it follows the key on that line; the members stand two spaces deeper and the
// blocks four.
std::string spec_json(const GsiSpec& spec, const std::string& indent) {
  const std::string in = indent + "  ";
  std::string out = "{\n" + in + "\"blocks\": ";
  if (spec.blocks.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < spec.blocks.size(); ++i) {
      // JSON allows no comma after the last element, so that one gets only the line break.
      out += in + "  " + quoted(spec.blocks[i]) + (i + 1 < spec.blocks.size() ? ",\n" : "\n");
    }
    out += in + "]";
  }
  out += ",\n" + in + "\"throttle\": " + format_float(spec.throttle);
  out += ",\n" + in + "\"buffer\": " + format_float(spec.buffer);
  out += ",\n" + in + "\"heartbeat\": " + format_float(spec.heartbeat);
  out += ",\n" + in + "\"timeout\": " + format_float(spec.timeout);
  return out + "\n" + indent + "}";
}

}  // namespace

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isnan(d)) return "floating point `NaN`";
      if (std::isinf(d)) return d > 0 ? "floating point `inf`" : "floating point `-inf`";
      // Without an exponent the largest doubles need 309 digits before the point, and the smallest
      // run to more than 300 places after it; 400 bytes hold both.
      char buf[400];
      auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      std::string text(buf, res.ptr);
      // A whole value prints without a point, so 3 becomes "3.0" and still reads as a floating
      // point number in the message.
      if (text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case Json::value_t::string:
      // The dump adds the quotes and escapes, and the replace handler keeps invalid UTF-8 from
      // throwing while an error is being described.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

std::string format_float(float value) {
  // JSON has no text for NaN.
  if (std::isnan(value)) return "null";
  // A value read beyond a float's range is infinite; the shortest decimal
  // that reads back as infinite again is 4e38 ("1e999" overflows the reader).
  if (std::isinf(value)) return value > 0 ? "4e38" : "-4e38";
  char buf[64];
  // Converting the float itself gives the shortest text that reads back as the same float: "0.1",
  // where the value widened to a double would print a long tail of digits.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  // Keeps the value recognisable as a floating point number: 30 is written as "30.0", while a text
  // with a point or an exponent is left alone.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

ReadResult<Config> parse_integrations_config(std::string_view text) {
  std::size_t consumed = 0;
  // The builder and both iterators share `consumed`, so it must outlive the parse; after it the
  // count also tells where the trailing text begins.
  TreeBuilder builder(text, consumed);
  CountingIterator first(text.data(), &consumed, text.data());
  CountingIterator last(text.data() + text.size(), &consumed, text.data());
  // Not strict: the trailing text is judged here, after the record.
  const bool parsed = Json::sax_parse(first, last, &builder, Json::input_format_t::json, /*strict=*/false);
  try {
    if (builder.depth_exceeded) throw Fault{"recursion limit exceeded", builder.depth_position};
    if (!parsed || !builder.root) {
      const std::size_t at = builder.error_position_;
      const std::string& token = builder.last_token_;
      // A closing bracket where a value or key was due may follow a comma. In "[1, ]" the error is
      // at offset 4; stepping back over the space finds the comma at 2, and the fault is named
      // "trailing comma".
      if (!token.empty() && (token.back() == ']' || token.back() == '}')) {
        std::size_t p = at;
        while (p > 0 && is_json_space(text[p - 1])) --p;
        if (p > 0 && text[p - 1] == ',') throw Fault{"trailing comma", at};
      }
      throw Fault{syntax_text(builder.syntax_message_.value_or("EOF while parsing a value")), at};
    }
    Config config = read_config(*builder.root);
    // The record is read first, so a wrong field is reported before any text that follows the
    // record.
    for (std::size_t i = consumed; i < text.size(); ++i) {
      if (!is_json_space(text[i])) throw Fault{"trailing characters", i};
    }
    // The number reader may have read one character past the record.
    if (consumed > 0 && consumed <= text.size() && builder.root->end + 1 < consumed) {
      for (std::size_t i = builder.root->end + 1; i < consumed; ++i) {
        if (!is_json_space(text[i])) throw Fault{"trailing characters", i};
      }
    }
    return config;
  } catch (const Fault& fault) {
    // The offset becomes line and column only here, where the whole text is at hand.
    return ReadError{fault.offset ? with_place(fault.message, text, *fault.offset) : fault.message};
  }
}

ReadResult<InstallGsiRequest> read_install_gsi_request(const Json& value) {
  try {
    InstallGsiRequest request;
    if (value.is_object()) {
      bool seen[8] = {};
      for (const auto& [key, member] : value.items()) {  // ascending key order
        // A key that matches none of the names is passed over without an error. The first fault
        // met ends the reading, so with both "throttle" and "blocks" wrong the message is about
        // "blocks".
        for (std::size_t f = 0; f < 8; ++f) {
          if (kRequestFields[f] == key) {
            value_request_field(request, f, member);
            seen[f] = true;
          }
        }
      }
      // Missing fields are looked for only after the present ones have been read, and are named in
      // table order instead of key order.
      for (std::size_t f = 0; f < 8; ++f) {
        if (!seen[f]) throw Fault{"missing field `" + std::string(kRequestFields[f]) + "`", std::nullopt};
      }
      return request;
    }
    if (value.is_array()) {
      // Reads at most eight elements, so the index stays within the fields even for a longer
      // array; the length is judged afterwards, and a wrong type in an element is reported before
      // a wrong length.
      for (std::size_t i = 0; i < value.size() && i < 8; ++i) value_request_field(request, i, value[i]);
      if (value.size() < 8) {
        throw Fault{
            "invalid length " + std::to_string(value.size()) + ", expected struct InstallGsiRequest with 8 elements",
            std::nullopt};
      }
      if (value.size() > 8) {
        throw Fault{"invalid length " + std::to_string(value.size()) + ", expected fewer elements in array",
                    std::nullopt};
      }
      return request;
    }
    value_wrong_type(value, "struct InstallGsiRequest");
  } catch (const Fault& fault) {
    return ReadError{fault.message};
  }
}

// The layout is fixed by hand: two spaces a level and members in the order read_config lists them.
// The map hands out its ids sorted, so equal configs give equal text.
std::string write_integrations_config(const Config& config) {
  std::string out = "{\n  \"port\": " + std::to_string(config.port) + ",\n  \"token\": " + quoted(config.token) +
                    ",\n  \"installed\": ";
  if (config.installed.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    std::size_t i = 0;
    for (const auto& [id, entry] : config.installed) {
      out += "    " + quoted(id) + ": {\n";
      out += "      \"steamAppId\": " + quoted(entry.steamAppId) + ",\n";
      out += "      \"cfgPath\": " + quoted(entry.cfgPath) + ",\n";
      // The six spaces are the indentation of the "spec" line itself, which spec_json needs to
      // place its members and closing brace.
      out += "      \"spec\": " + spec_json(entry.spec, "      ") + "\n";
      // The count is raised before the comparison, so it equals the size at the last entry and
      // that one gets no comma.
      out += ++i < config.installed.size() ? "    },\n" : "    }\n";
    }
    out += "  }";
  }
  return out + "\n}";
}

// Written compactly, as an answer and not as a file. Unlike the file it carries neither the token
// nor the specs, but adds whether the receiver runs and whether each game file is present.
std::string write_snapshot(const IntegrationsSnapshot& s) {
  std::string out = "{\"port\":" + std::to_string(s.port) +
                    ",\"receiverRunning\":" + (s.receiverRunning ? "true" : "false") + ",\"installed\":{";
  bool first = true;
  for (const auto& [id, st] : s.installed) {
    // The comma goes before each entry but the first, so an empty map gives "{}" with no special
    // case.
    if (!first) out += ",";
    first = false;
    out += quoted(id) + ":{\"steamAppId\":" + quoted(st.steamAppId) + ",\"cfgPath\":" + quoted(st.cfgPath) +
           ",\"cfgPresent\":" + (st.cfgPresent ? "true" : "false") + "}";
  }
  return out + "}}";
}

std::string write_install_result(const InstallGsiResult& r) {
  // The path goes through `quoted`, which escapes the backslashes of a Windows path; joined in
  // bare, they would break the JSON.
  return "{\"cfgPath\":" + quoted(r.cfgPath) + ",\"port\":" + std::to_string(r.port) + "}";
}

}  // namespace velmor
