// The Steam client seen from outside: its KeyValues text files (the library
// list and the per-game app manifests), the folder a game is installed in,
// and starting a game through the "steam" URL scheme.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor {

// ---- KeyValues (VDF) text ----

struct VdfToken {
  enum class Kind { Text, Open, Close } kind = Kind::Text;
  std::string text;  // for Text
  bool operator==(const VdfToken&) const = default;
};

struct VdfEntry;
using VdfBlock = std::vector<VdfEntry>;
struct VdfValue {
  std::variant<std::string, VdfBlock> value;
  bool is_text() const { return value.index() == 0; }
  const std::string& text() const { return std::get<0>(value); }
  const VdfBlock& block() const { return std::get<1>(value); }
};
struct VdfEntry {
  std::string key;
  VdfValue value;
};

// Blocks nested deeper than this are read as empty; no ordinary file comes
// near it.
inline constexpr std::size_t kVdfMaxDepth = 256;

// The next token from `pos` (advanced past it), or nothing at the end.
std::optional<VdfToken> next_vdf_token(std::string_view text, std::size_t& pos);
std::vector<VdfToken> vdf_tokens(std::string_view text);
// Reads a block from `pos` (shared with the caller, left past what was read).
VdfBlock parse_vdf_block(const std::vector<VdfToken>& tokens, std::size_t& pos, std::size_t depth = 0);
// Tokens, then one block from the start: the document. Never fails.
VdfBlock parse_vdf(std::string_view text);
// First entry whose key equals `key` ignoring ASCII case.
const VdfEntry* vdf_find(const VdfBlock& block, std::string_view key);

// ---- Library locator ----

struct SteamLibrary {
  std::filesystem::path path;
  std::vector<std::string> app_ids;
};

// Candidate Steam roots in order: the usual folders of the home directory
// (the Flatpak copy's included), then "Steam" under $ProgramFiles(x86) and
// $ProgramFiles.
std::vector<std::filesystem::path> steam_root_candidates();
// The first root with steamapps/libraryfolders.vdf, else the first with a
// steamapps folder.
std::optional<std::filesystem::path> pick_steam_root(const std::vector<std::filesystem::path>& candidates);
// The libraries of a root's library list, the root appended unless listed.
std::vector<SteamLibrary> steam_libraries(const std::filesystem::path& root);
// Whether two paths name the same folder (canonical forms when both exist,
// else the written forms), component by component.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

std::optional<std::filesystem::path> locate_steam_game(std::string_view app_id,
                                                       const std::vector<std::filesystem::path>& candidates);
std::optional<std::filesystem::path> locate_steam_game(std::string_view app_id);

// ---- Launch ----

// Hands a URL to the desktop's default handler for its scheme without
// waiting for it. Tests put a recording opener in place.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // The system's error text when the URL could not be handed over.
  virtual std::optional<std::string> open(const std::string& url) = 0;
};
UrlOpener& url_opener();
void set_url_opener(std::shared_ptr<UrlOpener> opener);  // nothing: the desktop's own

// Null on success; "invalid steam app id" or the system's error text.
std::optional<std::string> launch_steam_app(std::string_view steam_app_id);

}  // namespace velmor
