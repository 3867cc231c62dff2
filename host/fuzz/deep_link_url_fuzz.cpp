// The deep-link rule and the URL parser over any bytes. Properties: the
// scheme reader and the parser agree; whatever the parser accepts
// serialises to a URL that parses to the same parts and serialises to
// itself; the deep-link rule hands over exactly that serialisation.
#include <string>
#include <vector>

#include "deep_link/deep_link.h"
#include "deep_link/url.h"
#include "fuzz_check.h"

namespace {

using velmor::ParsedUrl;
using velmor::fuzz::escaped;

bool same_parts(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.opaque_path == b.opaque_path && a.path == b.path && a.query == b.query &&
         a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto scheme = velmor::url_scheme(input);
  const velmor::UrlParseResult parsed = velmor::parse_absolute_url(input);

  if (!scheme) {
    FUZZ_CHECK(!parsed.url && parsed.error == velmor::UrlParseError::Invalid, "no scheme, yet parsed: %s",
               escaped(input).c_str());
    return 0;
  }
  if (velmor::is_special_scheme(*scheme)) {
    FUZZ_CHECK(!parsed.url && parsed.error == velmor::UrlParseError::SpecialScheme, "special scheme %s parsed",
               scheme->c_str());
    return 0;
  }

  const auto handed_over = velmor::deep_link_in_arguments({"/usr/bin/velmor", input}, {"velmor", *scheme});
  if (!parsed.url) {
    FUZZ_CHECK(!handed_over, "the deep-link rule took an input the parser refused: %s", escaped(input).c_str());
    return 0;
  }
  const ParsedUrl& url = *parsed.url;
  FUZZ_CHECK(url.scheme == *scheme, "scheme %s read as %s", url.scheme.c_str(), scheme->c_str());

  const std::string text = url.serialize();
  FUZZ_CHECK(handed_over && *handed_over == text, "the deep-link rule handed over %s instead of %s",
             handed_over ? escaped(*handed_over).c_str() : "nothing", escaped(text).c_str());
  // A serialised URL is printable ASCII (spaces only inside an opaque path):
  // everything else is percent-encoded.
  for (unsigned char c : text) {
    FUZZ_CHECK(c >= 0x20 && c < 0x7f, "byte 0x%02x in the serialisation %s", c, escaped(text).c_str());
  }

  const velmor::UrlParseResult again = velmor::parse_absolute_url(text);
  FUZZ_CHECK(again.url, "the serialisation %s of %s does not parse", escaped(text).c_str(), escaped(input).c_str());
  FUZZ_CHECK(same_parts(url, *again.url), "the serialisation %s of %s parses to other parts", escaped(text).c_str(),
             escaped(input).c_str());
  FUZZ_CHECK(again.url->serialize() == text, "%s serialises to %s", escaped(text).c_str(),
             escaped(again.url->serialize()).c_str());
  return 0;
}
