// The web client compiled into the program: a static, sorted table from file
// key ("/index.html") to Brotli-compressed bytes, and the lookup that answers
// a request path of the asset origin from it. Nothing here touches the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct AssetEntry {
  std::string_view key;  // "/" + path inside the web build folder
  std::uint32_t offset;  // into EmbeddedAssets::blob
  std::uint32_t compressed_size;
  std::uint32_t size;  // uncompressed
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssets {
  std::span<const AssetEntry> entries;  // sorted by key, byte order
  const unsigned char* blob = nullptr;
  // "'sha256-<base64>'" for every ".js" file, in key order.
  std::span<const std::string_view> global_script_hashes;
  // Inline scripts per page; empty in this program.
  std::span<const PageScriptHashes> page_script_hashes;

  const AssetEntry* find(std::string_view key) const;
  std::span<const unsigned char> compressed(const AssetEntry& entry) const {
    return {blob + entry.offset, entry.compressed_size};
  }
};

// Percent-decodes a URL path. "%" not followed by two hex digits stays as is.
std::string percent_decode(std::string_view text);

// Content type by file extension ("application/octet-stream" when unknown).
std::string_view content_type_for(std::string_view key);

// Inflates one entry's bytes. Throws std::runtime_error on corrupt data.
std::vector<unsigned char> decompress_entry(const EmbeddedAssets& assets, const AssetEntry& entry);
// The same into `out`, which holds exactly `entry.size` bytes: the caller's
// own buffer, so that the bytes served are the only copy.
void decompress_entry_into(const EmbeddedAssets& assets, const AssetEntry& entry, std::span<unsigned char> out);

struct AssetResponse {
  std::string key;  // the entry served
  std::string content_type;
  bool fallback = false;  // answered by a fallback rather than the path itself
  std::vector<unsigned char> body;
};

// Resolves a request path (still percent-encoded, as it appears in the URL)
// to the entry to serve: the path, then path + ".html", then
// path + "/index.html", then "index.html". Answers nothing when not even
// "index.html" exists.
const AssetEntry* resolve_asset(const EmbeddedAssets& assets, std::string_view request_path,
                                bool* used_fallback = nullptr);

// resolve_asset + decompression; a fallback is served as a page.
std::optional<AssetResponse> serve_asset(const EmbeddedAssets& assets, std::string_view request_path);

}  // namespace velmor
