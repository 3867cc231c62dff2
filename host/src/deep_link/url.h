// The part of the WHATWG URL standard that the deep-link check needs:
// reading the scheme of any input, and parsing and serialising absolute URLs
// of non-special schemes (every scheme but ftp, file, http, https, ws, wss)
// exactly as a browser does. Special schemes need domain and IP address
// rules that the host has no use for; they are reported as such instead of
// being half parsed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The scheme of `input` as the parser reads it (lower-cased), or nothing when
// the input does not start with a scheme followed by ":".
std::optional<std::string> url_scheme(std::string_view input);

bool is_special_scheme(std::string_view scheme);

struct ParsedUrl {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; "[...]" for IPv6 addresses
  std::optional<unsigned> port;
  bool opaque_path = false;
  std::vector<std::string> path;  // one entry holding the whole path when opaque
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string serialize() const;
};

enum class UrlParseError { Invalid, SpecialScheme };

struct UrlParseResult {
  std::optional<ParsedUrl> url;
  UrlParseError error = UrlParseError::Invalid;  // when there is no url
};

// Parses `input` as an absolute URL (no base). Input bytes are UTF-8;
// malformed sequences count as U+FFFD.
UrlParseResult parse_absolute_url(std::string_view input);

}  // namespace velmor
