// The track the music player plays, read from the titles of its visible
// windows: the first title that reads like "Artist - Song" and is none of the
// player's idle or advertisement titles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "integrations/system_info.h"

namespace velmor {

// The first qualifying title, as collected (untrimmed).
std::optional<std::string> pick_track_title(const std::vector<std::string>& titles);

// The player's processes ("spotify.exe" in any case, or the Linux player's
// "spotify"), their viewable titled windows in window order, the picked
// title trimmed of surrounding white space.
std::optional<std::string> detect_now_playing(const std::vector<ProcessRecord>& processes,
                                              const std::vector<WindowRecord>& windows);
// Over the system's processes and windows; no window is read without a player.
std::optional<std::string> detect_now_playing();

// The answer of get_spotify_track: null or {"track": ...}.
std::string write_now_playing(const std::optional<std::string>& track);

// Unicode White_Space trimmed from both ends of UTF-8 text.
std::string trim_white_space(const std::string& text);

}  // namespace velmor
