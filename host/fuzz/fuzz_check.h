// What the fuzz targets share: a property check that stops the run with a
// message (libFuzzer saves the input as the reproducer), and a reader that
// splits one input into the parts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond, ...)                                                            \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "property failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                                 \
      std::fputc('\n', stderr);                                                          \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace velmor::fuzz {

// Reads an input as consecutive parts separated by a byte that no part
// holds (the seeds and dictionaries use "\n" where the parts are texts).
class Parts {
 public:
  Parts(const std::uint8_t* data, std::size_t size, char separator = '\n')
      : rest_(reinterpret_cast<const char*>(data), size), separator_(separator) {}

  // The next part; the last one takes what is left.
  std::string_view next() {
    const std::size_t at = rest_.find(separator_);
    std::string_view part = rest_.substr(0, at);
    rest_ = at == std::string_view::npos ? std::string_view{} : rest_.substr(at + 1);
    return part;
  }
  // One byte, 0 when the input is used up.
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
  char separator_;
};

// A text for messages: printable ASCII as is, every other byte as \xNN.
inline std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += char(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace velmor::fuzz
