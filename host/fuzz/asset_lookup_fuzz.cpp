// The asset lookup over any request path, against the small test build of
// the web client. Properties: the answer is an entry of the table or
// nothing (the table has "index.html", so never nothing); a fallback is
// reported exactly when the entry is not the path itself; the path and
// its fully percent-encoded form get the same answer; serving inflates
// the entry to its recorded size.
#include <string>

#include "assets/embedded_assets.h"
#include "fuzz_check.h"

namespace velmor {
const EmbeddedAssets& fuzz_assets();
}

namespace {

using velmor::fuzz::escaped;

// The request path with one trailing "/" removed, as the lookup reads it.
std::string_view without_trailing_slash(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// A request path that the lookup reads as `decoded`: every byte but "/" as
// %XX, and a last "/" too, so that it is not taken for the trailing one.
std::string encode_all(std::string_view decoded) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto c = static_cast<unsigned char>(decoded[i]);
    if (c == '/' && i + 1 < decoded.size()) {
      out += '/';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmor::EmbeddedAssets& assets = velmor::fuzz_assets();
  const std::string path(reinterpret_cast<const char*>(data), size);

  bool fallback = true;
  const velmor::AssetEntry* entry = velmor::resolve_asset(assets, path, &fallback);
  FUZZ_CHECK(entry, "no answer for %s", escaped(path).c_str());
  FUZZ_CHECK(entry >= assets.entries.data() && entry < assets.entries.data() + assets.entries.size(),
             "an entry outside the table for %s", escaped(path).c_str());
  FUZZ_CHECK(assets.find(entry->key) == entry, "the table does not find its own key %s", escaped(entry->key).c_str());
  const std::string decoded = velmor::percent_decode(without_trailing_slash(path));
  if (!fallback) {
    // Answered by the path itself: the key is the decoded path.
    std::string key = decoded.empty() ? "index.html" : decoded;
    if (key.starts_with('/')) key.erase(0, 1);
    FUZZ_CHECK(entry->key == "/" + key, "%s answered by %s without a fallback", escaped(path).c_str(),
               escaped(entry->key).c_str());
  }

  // The decoded request, encoded again in full, names the same thing.
  const std::string reencoded = encode_all(decoded);
  bool fallback_again = true;
  const velmor::AssetEntry* again = velmor::resolve_asset(assets, reencoded, &fallback_again);
  FUZZ_CHECK(again == entry && fallback_again == fallback, "%s -> %s but %s -> %s", escaped(path).c_str(),
             escaped(entry->key).c_str(), escaped(reencoded).c_str(), again ? escaped(again->key).c_str() : "nothing");

  const auto response = velmor::serve_asset(assets, path);
  FUZZ_CHECK(
      response && response->key == entry->key && response->body.size() == entry->size && response->fallback == fallback,
      "serving %s differs from its lookup", escaped(path).c_str());
  return 0;
}
