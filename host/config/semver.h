// Semantic versions (major.minor.patch[-pre][+build]) as the program compares
// them: pre-release identifiers by the usual precedence, build metadata ignored.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // "" when there is no pre-release part
  std::string build;  // "" when there is no build part

  // Throws std::invalid_argument with the reason on a malformed text.
  static SemVer parse(std::string_view text);
  std::string to_string() const;

  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace velmor
