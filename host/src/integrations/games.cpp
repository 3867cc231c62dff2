/*
 * Recognises running games by looking up each process's executable name in an embedded catalogue.
 * DbReader fills a GamesDb from parser events, and games_db keeps the one shared result. The scan
 * lower-cases names and paths, finds the candidate pairs for a file name, and lets the name
 * filters decide how much evidence a match needs. Generic or very short names need support from
 * the path, while distinctive ones can stand alone. The matches are then written as JSON text.
 */
#include "integrations/games.h"

#include <glib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "integrations/system_info.h"

extern "C" {
// These two symbols mark the first byte of the embedded document and the position just past its
// last, so the length is their difference and no terminating zero is relied on.
extern const char velmor_games_db_start[];
extern const char velmor_games_db_end[];
}

namespace velmor {
namespace {

using Json = nlohmann::json;

// Reads the catalogue from the parser's events. Every state names what the
// next value must be; members of no interest are skipped whole.
class DbReader {
 public:
  // Filled while parsing runs, so it may be half complete after a fault; parse_games_db takes it
  // only on success.
  GamesDb db;

  bool null() { return scalar(Kind::Null, nullptr); }
  // Booleans and numbers share one kind because no catalogue field accepts them; they pass only
  // inside skipped members.
  bool boolean(bool) { return scalar(Kind::Other, nullptr); }
  bool number_integer(std::int64_t) { return scalar(Kind::Other, nullptr); }
  bool number_unsigned(std::uint64_t) { return scalar(Kind::Other, nullptr); }
  bool number_float(double, const std::string&) { return scalar(Kind::Other, nullptr); }
  bool string(std::string& v) { return scalar(Kind::String, &v); }
  bool binary(std::vector<std::uint8_t>&) { return false; }

  bool start_object(std::size_t) {
    // Inside a skipped member only the nesting depth is tracked. For {"a":[1]} the count goes 1,
    // 2, 1, 0, and at 0 normal reading resumes with the next key.
    if (skip_) return ++skip_, true;
    switch (want_) {
      case Want::Root:
        state_ = State::Top;
        return true;
      case Want::Skip:
        skip_ = 1;
        return true;
      case Want::Apps:
        state_ = State::Apps;
        return true;
      case Want::App:
        state_ = State::App;
        app_ = GameApp{};
        // Cleared for each app, so that one app's members do not count as repeats or as present in
        // the next.
        has_n_ = has_i_ = has_c_ = has_s_ = false;
        return true;
      case Want::Exe:
        state_ = State::Exe;
        return true;
      case Want::Platform:
        state_ = State::Platform;
        // The pointer stays good while other platforms are added, since an unordered_map does not
        // move its elements on rehash. The assignment after it empties the table, so a repeated
        // platform key replaces the earlier one.
        table_ = &db.exe[platform_];
        *table_ = ExeTable{};
        return true;
      default:
        return false;
    }
  }
  bool start_array(std::size_t) {
    if (skip_) return ++skip_, true;
    if (want_ == Want::Skip) return skip_ = 1, true;
    if (want_ == Want::List) {
      state_ = State::List;
      list_ = &(*table_)[exe_name_];
      // A repeated executable name starts its list afresh instead of adding to the earlier one.
      list_->clear();
      want_ = Want::Pair;
      return true;
    }
    if (want_ == Want::Pair) {
      state_ = State::Pair;
      pair_count_ = 0;
      want_ = Want::PairText;
      return true;
    }
    return false;
  }
  bool key(std::string& k) {
    if (skip_) return true;
    switch (state_) {
      case State::Top:
        if (k == "apps") {
          // A second "apps" or "exe" member is refused, while repeated keys further down mostly
          // overwrite.
          if (seen_apps_) return false;
          seen_apps_ = true;
          want_ = Want::Apps;
        } else if (k == "exe") {
          if (seen_exe_) return false;
          seen_exe_ = true;
          want_ = Want::Exe;
        } else {
          want_ = Want::Skip;
        }
        return true;
      case State::Apps:
        app_id_ = std::move(k);
        want_ = Want::App;
        return true;
      case State::App:
        // Longer or empty keys become '\0', which matches none of the four letters, so their
        // values are skipped.
        field_ = k.size() == 1 ? k[0] : '\0';
        if (field_ == 'n' || field_ == 'i' || field_ == 'c' || field_ == 's') {
          // Picks the flag that belongs to this letter; finding it already set means the member is
          // repeated, which fails the parse.
          bool& seen = field_ == 'n' ? has_n_ : field_ == 'i' ? has_i_ : field_ == 'c' ? has_c_ : has_s_;
          if (seen) return false;
          seen = true;
          want_ = field_ == 'n' ? Want::Text : Want::OptionalText;
        } else {
          want_ = Want::Skip;
        }
        return true;
      case State::Exe:
        platform_ = std::move(k);
        want_ = Want::Platform;
        return true;
      case State::Platform:
        exe_name_ = std::move(k);
        want_ = Want::List;
        return true;
      default:
        return false;
    }
  }
  bool end_object() {
    if (skip_) return --skip_, true;
    switch (state_) {
      case State::Top:
        state_ = State::Done;
        // The order of the two members is free, but the document is accepted only when both were
        // seen.
        return seen_apps_ && seen_exe_;
      case State::Apps:
      case State::Exe:
        state_ = State::Top;
        return true;
      case State::App:
        // The app enters the map only when its object closes, so one lacking "n" is never stored.
        if (!has_n_) return false;
        db.apps[app_id_] = std::move(app_);
        state_ = State::Apps;
        return true;
      case State::Platform:
        state_ = State::Exe;
        return true;
      default:
        return false;
    }
  }
  bool end_array() {
    if (skip_) return --skip_, true;
    if (state_ == State::Pair) {
      // Too few texts are caught here, too many in scalar().
      if (pair_count_ != 2) return false;
      list_->emplace_back(std::move(pattern_), std::move(pair_id_));
      state_ = State::List;
      // The list is still open, so another pair may follow. Without this reset the reader would go
      // on expecting text and refuse the second pair.
      want_ = Want::Pair;
      return true;
    }
    if (state_ == State::List) {
      state_ = State::Platform;
      return true;
    }
    return false;
  }
  // Returning false makes sax_parse report malformed JSON as a plain false instead of an
  // exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Kind { Null, String, Other };
  // State says which container is open; Want says what the next value must be. Inside objects each
  // key sets Want anew, while inside arrays it holds from one element to the next.
  enum class State { Start, Top, Apps, App, Exe, Platform, List, Pair, Done };
  enum class Want { Root, Skip, Apps, App, Text, OptionalText, Exe, Platform, List, Pair, PairText };

  // Judges a single value against Want. `v` is non-null only for strings, and its text is moved
  // out, not copied.
  bool scalar(Kind kind, std::string* v) {
    if (skip_) return true;
    switch (want_) {
      case Want::Skip:
        return true;
      case Want::Text:
        if (kind != Kind::String) return false;
        app_.n = std::move(*v);
        return true;
      case Want::OptionalText: {
        // Null is allowed and leaves the field empty; a boolean or number fails the whole parse.
        if (kind == Kind::Other) return false;
        std::optional<std::string> value;
        if (kind == Kind::String) value = std::move(*v);
        (field_ == 'i' ? app_.i : field_ == 'c' ? app_.c : app_.s) = std::move(value);
        return true;
      }
      case Want::PairText:
        if (kind != Kind::String || pair_count_ >= 2) return false;
        (pair_count_ == 0 ? pattern_ : pair_id_) = std::move(*v);
        ++pair_count_;
        return true;
      default:
        return false;
    }
  }

  State state_ = State::Start;
  // The document must therefore open with an object; a top-level array or plain value is refused.
  Want want_ = Want::Root;
  int skip_ = 0;
  bool seen_apps_ = false, seen_exe_ = false;
  std::string app_id_, platform_, exe_name_, pattern_, pair_id_;
  GameApp app_;
  char field_ = 0;
  bool has_n_ = false, has_i_ = false, has_c_ = false, has_s_ = false;
  ExeTable* table_ = nullptr;
  std::vector<ExePair>* list_ = nullptr;
  int pair_count_ = 0;
};

// Names too generic to identify a game. They are compared with a lower-case stem, without ".exe".
// The views point at string literals, so they stay valid for the life of the program.
const std::unordered_set<std::string_view>& ignored_exe_names() {
  static const std::unordered_set<std::string_view> names = {"application",   "client",
                                                             "default",       "demo",
                                                             "dotnet",        "editor",
                                                             "engine",        "game",
                                                             "java",          "javaw",
                                                             "launch",        "launcher",
                                                             "_launcher",     "main",
                                                             "play",          "run",
                                                             "settings",      "setup",
                                                             "start",         "_start",
                                                             "boot",          "update",
                                                             "updater",       "installer",
                                                             "uninstall",     "uninstaller",
                                                             "helper",        "service",
                                                             "services",      "host",
                                                             "bootstrap",     "bootstrapper",
                                                             "loader",        "python",
                                                             "pythonw",       "node",
                                                             "electron",      "cmd",
                                                             "conhost",       "explorer",
                                                             "svchost",       "rundll32",
                                                             "dllhost",       "dwm",
                                                             "crashhandler",  "crashpad_handler",
                                                             "crashreporter", "server",
                                                             "tool",          "config",
                                                             "lms",           "jhi_service",
                                                             "esrv",          "esrv_svc",
                                                             "dptf",          "igfxem"};
  return names;
}

// Searched as plain substrings of a lower-case path, not as whole folder names: "games" is also
// found in "mygames".
constexpr std::string_view kLibraryHints[] = {
    "steamapps", "steam library", "epic games", "epicgames",  "gog galaxy", "gog games", "goggames", "origin games",
    "ea games",  "ubisoft",       "riot games", "battle.net", "blizzard",   "xboxgames", "itch",     "games"};

// Only a lower-case suffix is removed: "hl2.exe" gives "hl2", but "HL2.EXE" stays whole, so
// callers lower-case first.
std::string_view stem_of(std::string_view name) {
  if (name.size() >= 4 && name.substr(name.size() - 4) == ".exe") name.remove_suffix(4);
  return name;
}

// Stems under four bytes, and the two named here, are too likely to belong to other programs to
// count without evidence from the path.
bool weak_stem(std::string_view stem) { return stem.size() < 4 || stem == "pool" || stem == "ninja"; }

bool has_library_hint(std::string_view path) {
  for (auto hint : kLibraryHints) {
    if (path.find(hint) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string> json_text(const std::optional<std::string>& v) { return v; }

}  // namespace

std::string lower_utf8(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII needs no GLib call and keeps its length; other text may change length.
  if (ascii) {
    std::string out(text);
    for (auto& c : out) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
  }
  // g_utf8_strdown expects valid UTF-8, so the text is repaired first. Both calls return newly
  // allocated strings, which are freed once the result is copied.
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  std::string out(lower);
  g_free(lower);
  g_free(valid);
  return out;
}

std::optional<GamesDb> parse_games_db(std::string_view text) {
  DbReader reader;
  if (!Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return std::move(reader.db);
}

std::string_view embedded_games_db_text() {
  return std::string_view(velmor_games_db_start, std::size_t(velmor_games_db_end - velmor_games_db_start));
}

// Parsing happens once even when several threads arrive together. A failed parse is not retried:
// the catalogue stays empty and scans find nothing.
const GamesDb& games_db() {
  static std::once_flag once;
  static GamesDb db;
  std::call_once(once, [] {
    if (auto parsed = parse_games_db(embedded_games_db_text())) db = std::move(*parsed);
  });
  return db;
}

// Prefixes cover variants such as "vcredist_x64"; "crashsender" may stand anywhere in the stem,
// while "oalinst" must be the whole of it. Expects lower case.
bool is_installer_exe_name(std::string_view stem) {
  for (std::string_view prefix : {"vcredist", "vc_redist", "dotnetfx", "unitycrashhandler", "ue3redist", "ue4prereq",
                                  "ueprereq", "start_protected_game"}) {
    if (stem.substr(0, prefix.size()) == prefix) return true;
  }
  return stem.find("crashsender") != std::string_view::npos || stem == "oalinst";
}

// Both texts are reduced to a-z and 0-9 before searching: "/half-life 2/hl2.exe" becomes
// "halflife2hl2exe", which contains "halflife2" from "Half-Life 2".
bool names_match_normalized(std::string_view haystack, std::string_view needle) {
  auto reduce = [](std::string_view text) {
    std::string out;
    for (char c : lower_utf8(text)) {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
  };
  const std::string n = reduce(needle);
  // A very short name would turn up in many paths by chance. This also refuses the empty name of
  // an unknown app, which would otherwise match everything.
  if (n.size() < 4) return false;
  return reduce(haystack).find(n) != std::string::npos;
}

// Tells whether a file name is distinctive enough to count without help from the path.
bool is_candidate_game_exe(std::string_view name) {
  const std::string_view stem = stem_of(name);
  if (ignored_exe_names().count(stem)) return false;
  if (is_installer_exe_name(stem)) return false;
  return !weak_stem(stem);
}

// Results follow the process order, with at most one entry per app id. Only the "win32" table is
// consulted, and without it the answer is empty.
std::vector<RunningGame> scan_running_games(const std::vector<ProcessEntry>& processes, const GamesDb& db) {
  std::vector<RunningGame> out;
  std::unordered_set<std::string> reported;
  const auto table_it = db.exe.find("win32");
  if (table_it == db.exe.end() || table_it->second.empty()) return out;
  const ExeTable& table = table_it->second;
  for (const auto& process : processes) {
    const std::string name = lower_utf8(process.name);
    std::optional<std::string> path;
    if (process.exe_path) {
      // Lower case and forward slashes let Windows-style paths be compared with patterns that use
      // "/".
      path = lower_utf8(*process.exe_path);
      for (auto& c : *path) {
        if (c == '\\') c = '/';
      }
    }
    // The file name from the path wins over the listed name when the two differ; the listed name
    // serves only when no path is readable.
    std::string file = name;
    if (path) {
      const auto slash = path->rfind('/');
      file = slash == std::string::npos ? *path : path->substr(slash + 1);
    }
    const auto entry = table.find(file);
    if (entry == table.end() || entry->second.empty()) continue;
    const std::string_view stem = stem_of(file);

    const ExePair* deciding = nullptr;
    // Pairs are tried in catalogue order and the first match decides; later pairs are not tried,
    // even if that app turns out to be unknown or already reported.
    for (const auto& pair : entry->second) {
      const std::string& p = pair.first;
      auto app_name = [&]() -> std::string_view {
        auto it = db.apps.find(pair.second);
        return it == db.apps.end() ? std::string_view() : std::string_view(it->second.n);
      };
      bool match = false;
      if (!p.empty() && p[0] == '>') {
        const std::string_view t = std::string_view(p).substr(1);
        if (t == name || t == file) {
          // A '>' pattern asks for an exact file name. A generic one such as ">java.exe" also
          // needs the app's name in the path.
          match = is_candidate_game_exe(t) || (path && names_match_normalized(*path, app_name()));
        }
      } else if (p.find('/') != std::string::npos) {
        if (path) {
          // The pattern must equal the path or end it at a folder boundary: "csgo/csgo.exe" fits
          // "d:/csgo/csgo.exe" but not "d:/mycsgo/csgo.exe". The size test comes first so that the
          // index of the preceding character stays in range.
          match = *path == p || (path->size() > p.size() && path->compare(path->size() - p.size(), p.size(), p) == 0 &&
                                 (*path)[path->size() - p.size() - 1] == '/');
        } else {
          // With no path to compare, a distinctive file name is accepted on its own.
          match = is_candidate_game_exe(file);
        }
      } else if (ignored_exe_names().count(stem) || is_installer_exe_name(stem)) {
        // Patterns without '>' or '/' are not compared themselves: the table lookup already
        // matched the file name, so from here the stem decides.
        match = false;
      } else if (weak_stem(stem)) {
        // For "hl2.exe" the stem has three characters, so the path must lie in a known library or
        // contain the app's name.
        match = path && (has_library_hint(*path) || names_match_normalized(*path, app_name()));
      } else {
        match = true;
      }
      if (match) {
        deciding = &pair;
        break;
      }
    }
    if (!deciding) continue;
    const auto app = db.apps.find(deciding->second);
    if (app == db.apps.end()) continue;
    // Several processes of one game give one entry, taken from the first. The id is marked only
    // after the app was found.
    if (!reported.insert(deciding->second).second) continue;
    // exe_name keeps the spelling the system listed, not the lower-cased copy used for matching.
    out.push_back(RunningGame{app->second.n, process.name, deciding->second, json_text(app->second.i),
                              json_text(app->second.c), json_text(app->second.s)});
  }
  return out;
}

std::vector<RunningGame> scan_running_games() {
  std::vector<ProcessEntry> entries;
  for (auto& p : list_processes()) entries.push_back(ProcessEntry{std::move(p.name), std::move(p.exe_path)});
  return scan_running_games(entries, games_db());
}

std::string write_running_games(const std::vector<RunningGame>& games) {
  // Process names may hold bytes that are not valid UTF-8; by default dump would throw on them,
  // while this mode substitutes a replacement character.
  auto text = [](const std::string& s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); };
  auto optional = [&](const std::optional<std::string>& s) { return s ? text(*s) : std::string("null"); };
  // Joined by hand so that the members keep this order; a Json object would sort its keys. No
  // games gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < games.size(); ++i) {
    const auto& g = games[i];
    if (i) out += ",";
    out += "{\"name\":" + text(g.name) + ",\"exe_name\":" + text(g.exe_name) + ",\"id\":" + text(g.id) +
           ",\"icon\":" + optional(g.icon) + ",\"cover\":" + optional(g.cover) +
           ",\"steam_app_id\":" + optional(g.steam_app_id) + "}";
  }
  return out + "]";
}

}  // namespace velmor
