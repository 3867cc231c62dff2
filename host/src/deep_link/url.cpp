/*
 * Splits a URL string into its parts, percent-encodes them and writes them back in normal form.
 * parse_absolute_url cleans the input, cuts off the scheme and then goes by what follows it: "//"
 * leads to the authority, a single "/" to a path of segments, anything else to an opaque path,
 * with any query and fragment handled last. The helpers fill one ParsedUrl with text that is
 * already encoded, so serialize only has to join it. Failure travels back as false or an empty
 * optional, not as an exception.
 */
#include "deep_link/url.h"

#include <array>
#include <cstdint>

namespace velmor {
namespace {

// Percent-encode sets of the standard, as predicates over one byte. Every
// byte above 0x7e belongs to all of them, so UTF-8 text is encoded byte by
// byte.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7e; }

bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

// Covers the characters that separate the authority's parts, so a "@" or ":" inside a name or
// password can't be taken for a separator when the result is parsed again.
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

// "%" is in none of the sets, so existing escapes stay as they are: "%41 b" becomes "%41%20b" in a
// path, not "%2541%20b".
template <class Set>
void percent_encode_into(std::string& out, std::string_view in, Set in_set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : in) {
    if (in_set(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += char(c);
    }
  }
}

template <class Set>
std::string percent_encode(std::string_view in, Set in_set) {
  std::string out;
  percent_encode_into(out, in, in_set);
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed is_hex. Setting bit 0x20 folds capitals onto small letters, so
// "B" and "b" both give 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c; }

// Replaces malformed UTF-8 with U+FFFD the way the Encoding standard's
// decoder does, keeping well-formed sequences byte for byte.
std::string sanitize_utf8(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t needed = 0, seen = 0, start = 0;
  // The range allowed for the next byte. A narrower one holds only for the byte right after
  // certain lead bytes; later bytes use 0x80 to 0xbf again.
  unsigned char low = 0x80, high = 0xbf;
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (needed == 0) {
      start = i++;
      if (b <= 0x7f) {
        out += char(b);
      } else if (b >= 0xc2 && b <= 0xdf) {
        needed = 1;
      } else if (b >= 0xe0 && b <= 0xef) {
        // A smaller second byte would be an overlong form of a shorter sequence.
        if (b == 0xe0) low = 0xa0;
        // ED followed by A0 or more would encode a surrogate.
        if (b == 0xed) high = 0x9f;
        needed = 2;
      } else if (b >= 0xf0 && b <= 0xf4) {
        if (b == 0xf0) low = 0x90;
        // Anything higher lies beyond U+10FFFF.
        if (b == 0xf4) high = 0x8f;
        needed = 3;
      } else {
        out += kReplacement;
      }
      continue;
    }
    // The bytes E2 41 give one U+FFFD and then "A"; the second byte isn't lost.
    if (b < low || b > high) {
      // The byte that broke the sequence is read again on its own.
      needed = seen = 0, low = 0x80, high = 0xbf;
      out += kReplacement;
      continue;
    }
    low = 0x80, high = 0xbf;
    ++i;
    if (++seen == needed) {
      out.append(in.substr(start, needed + 1));
      needed = seen = 0;
    }
  }
  // Input that ends inside a sequence yields one U+FFFD for the whole unfinished part.
  if (needed != 0) out += kReplacement;
  return out;
}

// The bytes are decoded first (malformed UTF-8 becoming U+FFFD), so that a
// tab or newline between two stray bytes cannot join them into a character
// once it is removed. Then leading and trailing C0 controls and spaces go,
// tabs and newlines anywhere.
std::string preprocess(std::string_view input) {
  const std::string decoded = sanitize_utf8(input);
  const std::string_view text = decoded;
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (char c : text.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// Length of the scheme at the start of `s` (before its ":"), or 0.
std::size_t scheme_length(std::string_view s) {
  if (s.empty() || !is_alpha(s[0])) return 0;
  std::size_t i = 1;
  while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  return i < s.size() && s[i] == ':' ? i : 0;
}

using Ipv6 = std::array<std::uint16_t, 8>;

// Fills the eight 16-bit pieces from left to right, given the text without its brackets. p is the
// read position, and compress is the index at which the pieces after "::" start.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  std::size_t piece = 0, p = 0;
  std::optional<std::size_t> compress;
  // Reading past the end gives a zero byte, which matches none of the characters tested, so
  // looking one ahead needs no length check.
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  const auto eof = [&] { return p >= in.size(); };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!eof()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the length of both gaps open.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && !eof() && is_hex(at(p))) {
      value = value * 16 + unsigned(hex_value(at(p)));
      ++p, ++length;
    }
    if (!eof() && at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hex; step back and read them again as decimal.
      p -= length;
      // The dotted form fills two pieces, so at most six may come before it.
      if (piece > 6) return std::nullopt;
      unsigned numbers_seen = 0;
      while (!eof()) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (eof() || !is_digit(at(p))) return std::nullopt;
        while (!eof() && is_digit(at(p))) {
          // A number that is already 0 takes no further digit, so "01" is refused.
          const unsigned n = unsigned(at(p) - '0');
          if (!v4)
            v4 = n;
          else if (*v4 == 0)
            return std::nullopt;
          else
            v4 = *v4 * 10 + n;
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = std::uint16_t(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && at(p) == ':') {
      ++p;
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece++] = std::uint16_t(value);
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, leaving zeros in the gap. "1::2" has 1 at index
    // 0, 2 at index 2 and compress 2, so one swap puts the 2 at index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece, --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& a) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero uncompressed, and the strict comparison below keeps the first
  // of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best) best = j - i, compress = i;
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // The piece before has already written one ":", so only a run at the start needs both.
      // 1:0:0:2:0:0:0:3 becomes 1:0:0:2::3.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    for (unsigned v = a[i]; v; v >>= 4) piece.insert(piece.begin(), kHex[v & 0xf]);
    out += piece.empty() ? "0" : piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

bool is_forbidden_host_byte(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// The host parser for a non-special URL: an IPv6 address in brackets, or an
// opaque host.
std::optional<std::string> parse_opaque_host(std::string_view in) {
  if (!in.empty() && in.front() == '[') {
    if (in.size() < 2 || in.back() != ']') return std::nullopt;
    auto address = parse_ipv6(in.substr(1, in.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  for (char c : in) {
    if (is_forbidden_host_byte(c)) return std::nullopt;
  }
  return percent_encode(in, in_c0_control_set);
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// Accepts ".." with one or both dots written as %2e in either case, which gives lengths of 2, 4 or
// 6.
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  auto dot = [](std::string_view x) { return x == "." || x == "%2e" || x == "%2E"; };
  if (s.size() == 4) return (dot(s.substr(0, 1)) && dot(s.substr(1, 3))) || (dot(s.substr(0, 3)) && dot(s.substr(3)));
  if (s.size() == 6) return dot(s.substr(0, 3)) && dot(s.substr(3));
  return false;
}

// Query and fragment, starting at a "?" or "#" (or at the end).
void parse_query_and_fragment(ParsedUrl& url, std::string_view rest) {
  if (!rest.empty() && rest.front() == '?') {
    const std::size_t hash = rest.find('#');
    // A lone "?" sets an empty query, so serialize writes the "?" again. In "?a=1#x" the "#" is at
    // index 4, so three characters are taken; a "?" after the "#" belongs to the fragment.
    url.query = percent_encode(rest.substr(1, hash == std::string_view::npos ? rest.npos : hash - 1), in_query_set);
    rest = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash);
  }
  if (!rest.empty() && rest.front() == '#') url.fragment = percent_encode(rest.substr(1), in_fragment_set);
}

// The path state, from just after a "/" to the first "?" or "#".
void parse_path(ParsedUrl& url, std::string_view in) {
  const std::size_t end = in.find_first_of("?#");
  const std::string_view path = in.substr(0, end);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string segment = percent_encode(path.substr(start, last ? path.npos : slash - start), in_path_set);
    if (is_double_dot(segment)) {
      if (!url.path.empty()) url.path.pop_back();
      // A dot segment at the end leaves an empty segment, which keeps the closing slash: "a/b/.."
      // gives "a" and "", written as "/a/".
      if (last) url.path.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) url.path.emplace_back();
    } else {
      url.path.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  parse_query_and_fragment(url, end == std::string_view::npos ? std::string_view{} : in.substr(end));
}

void parse_opaque_path(ParsedUrl& url, std::string_view in) {
  const std::size_t end = in.find_first_of("?#");
  const std::string_view path = in.substr(0, end);
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A space right before the query or fragment is kept visible.
    if (path[i] == ' ' && i + 1 == path.size() && end != std::string_view::npos)
      out += "%20";
    else
      percent_encode_into(out, path.substr(i, 1), in_c0_control_set);
  }
  url.opaque_path = true;
  // No split at "/" and no dot handling: the path after the ":" stays whole, as in "app:a/../b".
  url.path = {out};
  parse_query_and_fragment(url, end == std::string_view::npos ? std::string_view{} : in.substr(end));
}

// The authority state onwards, from just after "//".
bool parse_authority(ParsedUrl& url, std::string_view in) {
  const std::size_t end = in.find_first_of("/?#");
  const std::string_view authority = in.substr(0, end);
  std::string_view host_port = authority;
  // The last "@" ends the user part, and earlier ones are encoded: "a@b@host" has the user name
  // "a%40b".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, colon), in_userinfo_set);
    if (colon != std::string_view::npos) url.password = percent_encode(userinfo.substr(colon + 1), in_userinfo_set);
    host_port = authority.substr(at + 1);
    if (host_port.empty()) return false;
  }
  // The port starts at the first ":" outside brackets.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_port.size(); ++i) {
    if (host_port[i] == '[') in_brackets = true;
    if (host_port[i] == ']') in_brackets = false;
    if (host_port[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = host_port.substr(0, colon);
  if (colon != std::string_view::npos && host_text.empty()) return false;
  url.host = parse_opaque_host(host_text);
  if (!url.host) return false;
  if (colon != std::string_view::npos) {
    const std::string_view digits = host_port.substr(colon + 1);
    unsigned long port = 0;
    for (char c : digits) {
      if (!is_digit(c)) return false;
      port = port * 10 + unsigned(c - '0');
      // Checked at each digit, so port can't overflow however long the text is, and leading zeros
      // are accepted: "0080" gives 80.
      if (port > 65535) return false;
    }
    if (!digits.empty()) url.port = unsigned(port);
  }
  if (end == std::string_view::npos) return true;
  const std::string_view rest = in.substr(end);
  if (rest.front() == '/')
    parse_path(url, rest.substr(1));
  else
    parse_query_and_fragment(url, rest);
  return true;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
         scheme == "wss";
}

// Works for special schemes too, and says nothing about whether the remainder parses.
std::optional<std::string> url_scheme(std::string_view input) {
  const std::string s = preprocess(input);
  const std::size_t n = scheme_length(s);
  if (n == 0) return std::nullopt;
  std::string scheme = s.substr(0, n);
  for (char& c : scheme) c = lower(c);
  return scheme;
}

UrlParseResult parse_absolute_url(std::string_view input) {
  const std::string s = preprocess(input);
  const std::size_t n = scheme_length(s);
  if (n == 0) return {};
  ParsedUrl url;
  url.scheme = s.substr(0, n);
  for (char& c : url.scheme) c = lower(c);
  // Reported apart from Invalid, so a caller can tell a URL this parser doesn't handle from a
  // broken one.
  if (is_special_scheme(url.scheme)) return {std::nullopt, UrlParseError::SpecialScheme};

  // A view into s, which lives until the return; the helpers copy what they keep.
  const std::string_view rest = std::string_view(s).substr(n + 1);
  if (rest.starts_with("//")) {
    if (!parse_authority(url, rest.substr(2))) return {};
  } else if (rest.starts_with("/")) {
    parse_path(url, rest.substr(1));
  } else {
    parse_opaque_path(url, rest);
  }
  return {std::move(url), UrlParseError::Invalid};
}

std::string ParsedUrl::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      // "u:@h" is written as "u@h", since an empty password isn't told apart from a missing one.
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (opaque_path) {
    out += path.empty() ? std::string() : path.front();
  } else {
    // Without a host, an empty first segment would write "//" and be read as an authority on the
    // next parse. "app:/.//b" has the segments "" and "b" and keeps its "/.".
    if (!host && path.size() > 1 && path.front().empty()) out += "/.";
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace velmor
