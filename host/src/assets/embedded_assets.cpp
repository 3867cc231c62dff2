// Lookup and decompression of the embedded web client. Every request inflates
// its entry anew into the buffer it is served from; nothing is cached and
// nothing is read from disk.
#include "assets/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace velmor {

// Binary search, which relies on `entries` being sorted by the same byte order that `string_view`
// compares with; an entry out of order could become unreachable.
const AssetEntry* EmbeddedAssets::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // The search gives the first key not less than the wanted one, which may be a different key or
  // the end, so equality is still checked.
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

namespace {

// Answers -1 for anything but a hex digit, so the caller can tell a bad digit from the value 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has size 3, so 0 + 2 < 3 holds and 4 * 16 + 1
    // gives 65, "A". "%4" fails the test and is copied as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step passes the "%". Decoded output is not read
        // again, so "%2541" becomes "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  // The array size must equal the number of pairs. A larger size would leave empty pairs at the
  // end, and an empty suffix matches any key, so unknown extensions would get an empty type.
  // Matching is case-sensitive.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes{{
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"},  {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".eot", "application/vnd.ms-fontobject"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".avif", "image/avif"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},        {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},         {".mp4", "video/mp4"},
      {".webm", "video/webm"},       {".txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(key, ext)) return type;
  }
  return "application/octet-stream";
}

void decompress_entry_into(const EmbeddedAssets& assets, const AssetEntry& entry, std::span<unsigned char> out) {
  if (out.size() != entry.size) throw std::invalid_argument("wrong buffer size for " + std::string(entry.key));
  // Gives the decoder a real address to write to when the entry is empty, since an empty span's
  // pointer may be null.
  unsigned char empty = 0;
  // Goes in as the room available and comes back as the bytes written; a stream that ends short of
  // `entry.size` is therefore caught below.
  std::size_t out_size = entry.size;
  auto in = assets.compressed(entry);
  auto result = BrotliDecoderDecompress(in.size(), in.data(), &out_size, entry.size ? out.data() : &empty);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size) {
    throw std::runtime_error("corrupt embedded asset " + std::string(entry.key));
  }
}

std::vector<unsigned char> decompress_entry(const EmbeddedAssets& assets, const AssetEntry& entry) {
  std::vector<unsigned char> out(entry.size);
  decompress_entry_into(assets, entry, out);
  return out;
}

const AssetEntry* resolve_asset(const EmbeddedAssets& assets, std::string_view request_path, bool* used_fallback) {
  // One trailing slash goes before decoding, so an encoded "%2F" at the end is not stripped. "/"
  // becomes empty here and then "index.html".
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // "/docs/" has become "docs" by now and tries "/docs", "/docs.html", "/docs/index.html" and
  // "/index.html" in turn. The first hit wins, so the order decides which file shadows another.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    if (const AssetEntry* entry = assets.find(candidates[i])) {
      // Written only on a hit; when nothing is found the caller's flag keeps its value. A request
      // for "/" hits the first candidate and does not count as a fallback.
      if (used_fallback) *used_fallback = i > 0;
      return entry;
    }
  }
  return nullptr;
}

std::optional<AssetResponse> serve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  bool fallback = false;
  const AssetEntry* entry = resolve_asset(assets, request_path, &fallback);
  if (!entry) return std::nullopt;
  AssetResponse response;
  response.key = std::string(entry->key);
  response.fallback = fallback;
  // The candidates after the first all end in ".html", so a fallback is a page whatever extension
  // the request had.
  response.content_type = fallback ? "text/html" : std::string(content_type_for(entry->key));
  response.body = decompress_entry(assets, *entry);
  return response;
}

}  // namespace velmor
