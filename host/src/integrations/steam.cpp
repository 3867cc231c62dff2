/*
 * Reads KeyValues text in two steps: next_vdf_token cuts it into words and braces, and
 * parse_vdf_block builds nested entries from them while sharing one position with its recursive
 * calls. Locating a game runs from the candidate roots to one root, then to its libraries, then to
 * a per-game manifest whose install folder must exist on disk. Unreadable or incomplete data is
 * skipped rather than reported, so the search ends in a folder or nothing. Launching is
 * independent of the files: it checks the id and hands a URL to a process-wide opener that a mutex
 * guards.
 */
#include "integrations/steam.h"

#include <gio/gio.h>

#include <cstdlib>
#include <mutex>

#include "app/files.h"

namespace velmor {
namespace {

// Decodes one UTF-8 character at `pos`; invalid bytes count as one character.
char32_t peek_char(std::string_view s, std::size_t pos, std::size_t& len) {
  // Needs `pos` inside the text. `len` is at least 1 on every path, so a scanner that adds it
  // always moves forward.
  const auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) return len = 1, c;
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A stray continuation byte, or a sequence cut off by the end of the text, becomes U+FFFD and
  // uses up one byte.
  if (n == 1 || pos + n > s.size()) return len = 1, 0xFFFD;
  // The mask keeps the payload bits of the lead byte. For E3 80 80, n is 3 and the mask 0x0F,
  // leaving 3; two shifts by six bits then give 0x3000, which is_white_space accepts.
  char32_t cp = c & (0x7F >> n);
  for (int i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  len = std::size_t(n);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Empty parts are dropped, so doubled and trailing separators make no difference: "a//b/" and
// "a\b" both give a, b.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// The error_code overload turns a failed lookup into false where the plain one would throw.
bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

// Library paths are written as the Steam client wrote them; a Windows-style
// separator joins like a slash.
std::filesystem::path as_path(const std::string& written) {
  std::string p = written;
  for (auto& c : p) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(p);
}

class DesktopOpener final : public UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error && error->message ? error->message : "the URL could not be opened";
    if (error) g_error_free(error);
    return text;
  }
};

std::mutex opener_mutex;
std::shared_ptr<UrlOpener> current_opener;

}  // namespace

std::optional<VdfToken> next_vdf_token(std::string_view text, std::size_t& pos) {
  // White space and comments can alternate, so after each skipped comment the scan starts again
  // from the white space step.
  for (;;) {
    while (pos < text.size()) {
      std::size_t len;
      if (!is_white_space(peek_char(text, pos, len))) break;
      pos += len;
    }
    if (pos >= text.size()) return std::nullopt;
    const char c = text[pos];
    if (c == '/') {
      if (pos + 1 < text.size() && text[pos + 1] == '/') {
        const auto nl = text.find('\n', pos);
        // A comment on the last line has no newline and runs to the end of the text.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
      } else {
        ++pos;  // a lone slash is dropped
      }
      continue;
    }
    if (c == '{') return ++pos, VdfToken{VdfToken::Kind::Open, {}};
    if (c == '}') return ++pos, VdfToken{VdfToken::Kind::Close, {}};
    if (c == '"') {
      ++pos;
      std::string out;
      while (pos < text.size()) {
        const char q = text[pos];
        if (q == '"') {
          ++pos;
          return VdfToken{VdfToken::Kind::Text, out};
        }
        if (q == '\\') {
          // A backslash as the very last byte has nothing to escape. It is dropped, and the text
          // gathered so far becomes the token.
          if (pos + 1 >= text.size()) {
            ++pos;
            break;
          }
          std::size_t len;
          peek_char(text, pos + 1, len);
          const char e = text[pos + 1];
          if (e == 'n') {
            out += '\n';
          } else if (e == 't') {
            out += '\t';
          } else {
            // Any other escaped character stands for itself and is copied with all its bytes, so a
            // doubled backslash gives one and an escaped quote does not end the string.
            out.append(text.substr(pos + 1, len));
          }
          pos += 1 + len;
          continue;
        }
        out += q;
        ++pos;
      }
      // Reached when the closing quote is missing: the rest of the text is the token.
      return VdfToken{VdfToken::Kind::Text, out};
    }
    std::string out;
    while (pos < text.size()) {
      std::size_t len;
      const char32_t cp = peek_char(text, pos, len);
      const char d = text[pos];
      // The first character cannot match here, since white space, quotes, braces and slashes were
      // handled above; the token therefore holds at least one character. A slash further in is
      // kept, so a/b is one word.
      if (is_white_space(cp) || d == '"' || d == '{' || d == '}') break;
      out.append(text.substr(pos, len));
      pos += len;
    }
    return VdfToken{VdfToken::Kind::Text, out};
  }
}

std::vector<VdfToken> vdf_tokens(std::string_view text) {
  std::vector<VdfToken> out;
  std::size_t pos = 0;
  while (auto token = next_vdf_token(text, pos)) out.push_back(std::move(*token));
  return out;
}

namespace {

// Passes over a block nested too deep: up to and including its closing brace.
void skip_block(const std::vector<VdfToken>& tokens, std::size_t& pos) {
  // The caller has already consumed the opening brace, hence the start at 1. Counting in a loop
  // keeps deep nesting off the call stack.
  std::size_t depth = 1;
  while (pos < tokens.size() && depth > 0) {
    if (tokens[pos].kind == VdfToken::Kind::Open) ++depth;
    if (tokens[pos].kind == VdfToken::Kind::Close) --depth;
    ++pos;
  }
}

}  // namespace

VdfBlock parse_vdf_block(const std::vector<VdfToken>& tokens, std::size_t& pos, std::size_t depth) {
  VdfBlock block;
  while (pos < tokens.size()) {
    const VdfToken& t = tokens[pos];
    if (t.kind == VdfToken::Kind::Close) {
      ++pos;
      return block;
    }
    if (t.kind == VdfToken::Kind::Open) {
      // An opening brace without a key is passed over, and what follows it is read as entries of
      // the current block.
      ++pos;
      continue;
    }
    std::string key = t.text;
    ++pos;
    // A key at the very end with no value is dropped.
    if (pos >= tokens.size()) return block;
    const VdfToken& v = tokens[pos];
    if (v.kind == VdfToken::Kind::Text) {
      block.push_back(VdfEntry{std::move(key), VdfValue{v.text}});
      ++pos;
    } else if (v.kind == VdfToken::Kind::Open) {
      ++pos;
      // The document runs at depth 0, so the deepest recursive call is 255. A block that would be
      // at 256 is skipped and its key stored with an empty block, which bounds the stack use
      // whatever the input.
      if (depth + 1 >= kVdfMaxDepth) {
        skip_block(tokens, pos);
        block.push_back(VdfEntry{std::move(key), VdfValue{VdfBlock{}}});
      } else {
        block.push_back(VdfEntry{std::move(key), VdfValue{parse_vdf_block(tokens, pos, depth + 1)}});
      }
    } else {
      return block;  // the brace also ends the enclosing block
    }
  }
  return block;
}

VdfBlock parse_vdf(std::string_view text) {
  const auto tokens = vdf_tokens(text);
  std::size_t pos = 0;
  return parse_vdf_block(tokens, pos);
}

// The result points into `block` and is valid only while that block lives unchanged. Of duplicate
// keys the first wins.
const VdfEntry* vdf_find(const VdfBlock& block, std::string_view key) {
  for (const auto& entry : block) {
    if (iequals(entry.key, key)) return &entry;
  }
  return nullptr;
}

std::vector<std::filesystem::path> steam_root_candidates() {
  std::vector<std::filesystem::path> out;
  if (const char* home = std::getenv("HOME"); home && *home) {
    const std::filesystem::path h(home);
    out.push_back(h / ".steam" / "steam");
    out.push_back(h / ".local" / "share" / "Steam");
    out.push_back(h / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam");
  }
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles"}) {
    if (const char* v = std::getenv(var); v && *v) out.push_back(std::filesystem::path(v) / "Steam");
  }
  return out;
}

std::optional<std::filesystem::path> pick_steam_root(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& root : candidates) {
    if (is_file(root / "steamapps" / "libraryfolders.vdf") || is_folder(root / "steamapps")) return root;
  }
  return std::nullopt;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ea, eb;
  const auto ca = std::filesystem::canonical(a, ea);
  const auto cb = std::filesystem::canonical(b, eb);
  // Resolved forms are compared only when both paths resolve; otherwise a resolved path would be
  // held against a written one, and a symbolic link could make them differ.
  if (!ea && !eb) return components(ca.string()) == components(cb.string());
  return components(a.string()) == components(b.string());
}

std::vector<SteamLibrary> steam_libraries(const std::filesystem::path& root) {
  std::vector<SteamLibrary> libraries;
  if (auto text = read_whole_file(root / "steamapps" / "libraryfolders.vdf")) {
    const VdfBlock doc = parse_vdf(*text);
    const VdfEntry* folders = vdf_find(doc, "libraryfolders");
    if (folders && !folders->value.is_text()) {
      for (const auto& entry : folders->value.block()) {
        // Plain text values beside the library blocks, and empty blocks, describe no library.
        if (entry.value.is_text() || entry.value.block().empty()) continue;
        const VdfBlock& lib = entry.value.block();
        const VdfEntry* path = vdf_find(lib, "path");
        if (!path || !path->value.is_text()) continue;
        SteamLibrary library{as_path(path->value.text()), {}};
        if (const VdfEntry* apps = vdf_find(lib, "apps"); apps && !apps->value.is_text()) {
          // The keys of the "apps" block are the app ids; the values are not used.
          for (const auto& app : apps->value.block()) library.app_ids.push_back(app.key);
        }
        libraries.push_back(std::move(library));
      }
    }
  }
  bool listed = false;
  for (const auto& library : libraries) {
    if (same_folder(library.path, root)) {
      listed = true;
      break;
    }
  }
  // A root whose list is missing or unreadable still yields one library, so the result is never
  // empty.
  if (!listed) libraries.push_back(SteamLibrary{root, {}});
  return libraries;
}

std::optional<std::filesystem::path> locate_steam_game(std::string_view app_id,
                                                       const std::vector<std::filesystem::path>& candidates) {
  const auto root = pick_steam_root(candidates);
  if (!root) return std::nullopt;
  const auto libraries = steam_libraries(*root);
  // Holds pointers into `libraries`, which must not change from here on.
  std::vector<const SteamLibrary*> order;
  auto lists = [&](const SteamLibrary& l) {
    for (const auto& id : l.app_ids) {
      if (id == app_id) return true;
    }
    return false;
  };
  // Two passes put the libraries that list the app first and keep the file's order within each
  // group: if only B of A, B, C lists it, the order is B, A, C. The others are still tried, so an
  // outdated list does not hide an installed game.
  for (const auto& l : libraries) {
    if (lists(l)) order.push_back(&l);
  }
  for (const auto& l : libraries) {
    if (!lists(l)) order.push_back(&l);
  }
  const std::string manifest = "appmanifest_" + std::string(app_id) + ".acf";
  for (const SteamLibrary* l : order) {
    auto text = read_whole_file(l->path / "steamapps" / manifest);
    if (!text) continue;
    const VdfBlock doc = parse_vdf(*text);
    const VdfEntry* state = vdf_find(doc, "appstate");
    if (!state || state->value.is_text() || state->value.block().empty()) continue;
    const VdfEntry* dir = vdf_find(state->value.block(), "installdir");
    if (!dir || !dir->value.is_text()) continue;
    const auto folder = l->path / "steamapps" / "common" / as_path(dir->value.text());
    // A manifest whose folder is gone does not end the search; a later library may hold the game.
    if (is_folder(folder)) return folder;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> locate_steam_game(std::string_view app_id) {
  return locate_steam_game(app_id, steam_root_candidates());
}

UrlOpener& url_opener() {
  std::lock_guard lock(opener_mutex);
  // Created on first use, and again on the first use after set_url_opener was given null.
  if (!current_opener) current_opener = std::make_shared<DesktopOpener>();
  return *current_opener;
}

void set_url_opener(std::shared_ptr<UrlOpener> opener) {
  std::lock_guard lock(opener_mutex);
  current_opener = std::move(opener);
}

std::optional<std::string> launch_steam_app(std::string_view id) {
  // Ten digits are enough for the largest 32-bit number, 4294967295. An empty id is refused here
  // because the loop below would let it pass.
  bool valid = !id.empty() && id.size() <= 10;
  for (char c : id) valid = valid && c >= '0' && c <= '9';
  if (!valid) return std::string("invalid steam app id");
  return url_opener().open("steam://run/" + std::string(id));
}

}  // namespace velmor
