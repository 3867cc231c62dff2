// Lookup of request paths in the embedded table, against a small fixture dist
// compressed by the same generator as the real web build.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>

#include "assets/embedded_assets.h"

namespace velmor {
const EmbeddedAssets& fixture_assets();
}

namespace {

using velmor::fixture_assets;

// The key begins with a slash, so it is appended to the fixture folder as it is. Binary mode keeps
// the bytes comparable with a decompressed body. A file that cannot be opened reads as an empty
// string, the same as an empty one.
std::string fixture_file(const std::string& key) {
  std::ifstream in(std::string(VELMOR_FIXTURE_DIST) + key, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string body_text(const velmor::AssetResponse& r) { return std::string(r.body.begin(), r.body.end()); }

// One request and the entry that must answer it. The fallback flag is false when the path names
// the entry directly, which includes "/" and the empty path for /index.html. It is true when
// another page stands in, such as /auth.html for "/auth".
struct LookupCase {
  std::string request;
  std::string key;
  bool fallback;
  std::string content_type;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

// The ASSERT ends the test before an empty optional would be dereferenced by the checks below it.
TEST_P(AssetLookup, ServesTheExpectedEntry) {
  const LookupCase& c = GetParam();
  auto response = velmor::serve_asset(fixture_assets(), c.request);
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->key, c.key);
  EXPECT_EQ(response->fallback, c.fallback);
  EXPECT_EQ(response->content_type, c.content_type);
  // Whatever was asked, the body is the stored entry's bytes.
  EXPECT_EQ(body_text(*response), fixture_file(c.key));
}

const std::string kVeryLong = "/" + std::string(100000, 'a');

// The cases fix the order of the lookup. "/auth" has no entry of its own and gets /auth.html,
// while "/src/overlay/" finds nothing by that route and ends at /index.html. Percent escapes are
// decoded, so "/space%20name.txt" matches a key with a blank. Keys are case sensitive, so
// "/Index.html" reaches the index only as a fallback. Tests are named by index because paths hold
// characters that GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLookup,
    ::testing::Values(
        LookupCase{"/", "/index.html", false, "text/html"}, LookupCase{"", "/index.html", false, "text/html"},
        LookupCase{"/index.html", "/index.html", false, "text/html"},
        LookupCase{"/auth", "/auth.html", true, "text/html"}, LookupCase{"/auth/", "/auth.html", true, "text/html"},
        LookupCase{"/src/overlay/", "/index.html", true, "text/html"},
        LookupCase{"/src/overlay/overlay.html", "/src/overlay/overlay.html", false, "text/html"},
        LookupCase{"/servers/1/2", "/index.html", true, "text/html"},
        LookupCase{"/space%20name.txt", "/space name.txt", false, "text/plain"},
        LookupCase{"/Index.html", "/index.html", true, "text/html"},
        LookupCase{"/assets/app.js", "/assets/app.js", false, "text/javascript"},
        LookupCase{"/sounds/voice-join.mp3", "/sounds/voice-join.mp3", false, "audio/mpeg"},
        LookupCase{"/.well-known/assetlinks.json", "/.well-known/assetlinks.json", false, "application/json"},
        // Nothing outside the table is ever reachable: these find no key and
        // are answered by the last fallback.
        LookupCase{"/../../etc/passwd", "/index.html", true, "text/html"},
        LookupCase{"/%2e%2e/%2e%2e/etc/passwd", "/index.html", true, "text/html"},
        LookupCase{"/etc%2Fpasswd", "/index.html", true, "text/html"},
        LookupCase{"/index.html%00", "/index.html", true, "text/html"},
        LookupCase{"/%00", "/index.html", true, "text/html"}, LookupCase{"/%zz%", "/index.html", true, "text/html"},
        LookupCase{kVeryLong, "/index.html", true, "text/html"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// GoogleTest finds this overload by argument type. The cut at 60 characters keeps the 100001
// characters of kVeryLong out of the test output.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << '"' << c.request.substr(0, 60) << '"'; }

// An entry without bytes must still give a response, so a caller can tell it from a request that
// found nothing.
TEST(AssetTable, EmptyFileIsServedEmpty) {
  auto response = velmor::serve_asset(fixture_assets(), "/sounds/voice-join.mp3");
  ASSERT_TRUE(response.has_value());
  EXPECT_TRUE(response->body.empty());
}

TEST(AssetTable, IdenticalFilesShareOneStoredValue) {
  const auto* a = fixture_assets().find("/assets/app.js");
  const auto* b = fixture_assets().find("/assets/copy.js");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->offset, b->offset);
  EXPECT_EQ(a->compressed_size, b->compressed_size);
}

// The expected text is computed from the fixture file itself, so the test follows any change to
// app.js. The copy has the same bytes and must give the same hash.
TEST(AssetTable, ScriptHashesCoverEveryScript) {
  // sodium_init returns 1 when the library was already initialised, so only a negative value is a
  // failure.
  ASSERT_EQ(sodium_init() >= 0, true);
  const std::string bytes = fixture_file("/assets/app.js");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the terminating zero, which lets the buffer be joined as a C string
  // below.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  const std::string expected = std::string("'sha256-") + b64 + "'";

  const auto& hashes = fixture_assets().global_script_hashes;
  ASSERT_EQ(hashes.size(), 2u);  // app.js and its copy
  for (auto h : hashes) {
    EXPECT_EQ(h, expected);
    // 32 digest bytes make 44 base64 characters with padding. The 8 characters of the opening
    // quote and "sha256-" and the closing quote bring that to 53.
    EXPECT_EQ(h.size(), 53u);
  }
  EXPECT_TRUE(fixture_assets().page_script_hashes.empty());
}

TEST(AssetTable, KeysAreSortedAndComplete) {
  const auto& entries = fixture_assets().entries;
  EXPECT_EQ(entries.size(), 8u);
  // Strict order between neighbours proves the whole table sorted and also rules out duplicate
  // keys.
  for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].key, entries[i].key);
}

TEST(AssetTable, MissingIndexFailsTheRequest) {
  // Despite the variable's name the table is empty, so even the last fallback to /index.html finds
  // nothing.
  velmor::EmbeddedAssets only_auth{fixture_assets().entries.subspan(0, 0), fixture_assets().blob, {}, {}};
  EXPECT_FALSE(velmor::serve_asset(only_auth, "/anything").has_value());
}

TEST(AssetTable, InflatesIntoTheCallersBufferOfTheEntrysSize) {
  const auto* entry = fixture_assets().find("/assets/app.js");
  ASSERT_NE(entry, nullptr);
  std::string out(entry->size, '\0');
  velmor::decompress_entry_into(fixture_assets(), *entry,
                                std::span(reinterpret_cast<unsigned char*>(out.data()), out.size()));
  EXPECT_EQ(out, fixture_file("/assets/app.js"));
  // A buffer of another size is refused before anything is written.
  for (std::size_t size : {std::size_t{0}, std::size_t{entry->size - 1}, std::size_t{entry->size + 1}}) {
    // The filler makes a stray write visible in the comparison after the throw. The sizes need a
    // non-empty entry, since for an empty one a size of 0 would be the right one.
    std::string wrong(size, 'x');
    EXPECT_THROW(velmor::decompress_entry_into(fixture_assets(), *entry,
                                               std::span(reinterpret_cast<unsigned char*>(wrong.data()), wrong.size())),
                 std::invalid_argument);
    EXPECT_EQ(wrong, std::string(size, 'x'));
  }
}

}  // namespace
