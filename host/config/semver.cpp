/*
 * Reads, prints and orders version numbers. Parsing cuts off the build part, then the pre-release
 * part, and requires exactly three numbers in what is left. Comparison splits the stored
 * pre-release text again and relies on parse having refused leading zeros there.
 */
#include "config/semver.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace velmor {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::uint64_t parse_number(std::string_view s, std::string_view what) {
  if (!all_digits(s)) throw std::invalid_argument("invalid " + std::string(what) + " '" + std::string(s) + "'");
  if (s.size() > 1 && s.front() == '0') {
    throw std::invalid_argument(std::string(what) + " has a leading zero: '" + std::string(s) + "'");
  }
  // Any 19-digit number fits in 64 bits, so stoull cannot overflow and throw a different exception
  // type.
  if (s.size() > 19) throw std::invalid_argument(std::string(what) + " is too large");
  return std::stoull(std::string(s));
}

// Keeps empty parts, so "1..2" gives three and "" gives one; the callers' checks depend on seeing
// them. The views point into the text passed in, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

// An empty text fails as one empty identifier, so "1.2.3-" is refused. Leading zeros matter only
// in all-digit pre-release identifiers: "-01" is refused, "-0a" and "+001" pass.
void check_identifiers(std::string_view s, std::string_view what, bool numeric_no_leading_zero) {
  for (auto id : split(s, '.')) {
    if (id.empty()) throw std::invalid_argument("empty " + std::string(what) + " identifier");
    for (char c : id) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
        throw std::invalid_argument("invalid character in " + std::string(what) + " '" + std::string(id) + "'");
      }
    }
    if (numeric_no_leading_zero && all_digits(id) && id.size() > 1 && id.front() == '0') {
      throw std::invalid_argument(std::string(what) + " identifier has a leading zero: '" + std::string(id) + "'");
    }
  }
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build part goes first because it may contain "-": in "1.2.3+a-b" that dash must not start
  // a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    check_identifiers(v.build, "build", false);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    check_identifiers(v.pre, "pre-release", true);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) throw std::invalid_argument("expected major.minor.patch, got '" + std::string(text) + "'");
  v.major = parse_number(parts[0], "major version");
  v.minor = parse_number(parts[1], "minor version");
  v.patch = parse_number(parts[2], "patch version");
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

// Build is left out, so versions that differ only there compare equal.
std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A version without a pre-release part ranks above one with it.
  if (pre.empty() || other.pre.empty()) return pre.empty() <=> other.pre.empty();
  auto a = split(pre, '.');
  auto b = split(other.pre, '.');
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]);
    bool bn = all_digits(b[i]);
    if (an && bn) {
      // Without leading zeros the longer number is the larger, so "10" ranks above "9", and equal
      // lengths compare digit by digit. No conversion means no overflow at any length.
      if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
      if (auto c = a[i].compare(b[i]) <=> 0; c != 0) return c;
    } else if (an != bn) {
      // A numeric identifier ranks below one with letters: "1" before "alpha".
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal here, so the longer list ranks higher: "rc" before "rc.1".
  return a.size() <=> b.size();
}

}  // namespace velmor
