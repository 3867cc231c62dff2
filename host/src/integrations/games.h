// Running games: the games catalogue compiled into the program (parsed once,
// on first use, by a strict reader), the name filters, and the scan that
// matches a process list against the catalogue's "win32" table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmor {

struct GameApp {
  std::string n;
  std::optional<std::string> i;
  std::optional<std::string> c;
  std::optional<std::string> s;
};

// [path pattern, app id]
using ExePair = std::pair<std::string, std::string>;
using ExeTable = std::unordered_map<std::string, std::vector<ExePair>>;

struct GamesDb {
  std::unordered_map<std::string, GameApp> apps;
  std::unordered_map<std::string, ExeTable> exe;  // platform key -> table
};

// Reads a catalogue document. Any fault (a repeated or missing top-level
// member, an entry without "n", a pair of the wrong shape, a value of the
// wrong type, anything but whitespace after the document) is an error.
std::optional<GamesDb> parse_games_db(std::string_view text);

// The embedded document.
std::string_view embedded_games_db_text();

// The shared catalogue: the embedded document parsed on first access (an
// empty catalogue when it does not read), then read-only.
const GamesDb& games_db();

// A process as the system lists it.
struct ProcessEntry {
  std::string name;                     // file name of the executable, case as listed
  std::optional<std::string> exe_path;  // when readable
};

struct RunningGame {
  std::string name;
  std::string exe_name;
  std::string id;
  std::optional<std::string> icon;
  std::optional<std::string> cover;
  std::optional<std::string> steam_app_id;
};

bool is_installer_exe_name(std::string_view stem);
bool names_match_normalized(std::string_view haystack, std::string_view needle);
bool is_candidate_game_exe(std::string_view name);

std::vector<RunningGame> scan_running_games(const std::vector<ProcessEntry>& processes, const GamesDb& db);
// Over the system's processes and the embedded catalogue.
std::vector<RunningGame> scan_running_games();

// The compact JSON array answered to the page.
std::string write_running_games(const std::vector<RunningGame>& games);

// Unicode lower case of UTF-8 text (invalid bytes become U+FFFD).
std::string lower_utf8(std::string_view text);

}  // namespace velmor
