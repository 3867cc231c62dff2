/*
 * Finds the playing track by matching window titles to the process ids of the player. The call
 * without arguments lists the processes and goes on to the windows only when a player is among
 * them; the two-list form then gathers the titles and lets pick_track_title choose. Trimming works
 * on UTF-8 bytes but moves by whole characters, so a title is not cut inside one.
 */
#include "integrations/now_playing.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "integrations/games.h"

namespace velmor {
namespace {

// Length of the White_Space character at `pos`, 0 when there is none.
std::size_t white_space_at(const std::string& s, std::size_t pos) {
  const auto c = static_cast<unsigned char>(s[pos]);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  // Reading past the end gives 0, which matches none of the bytes tested below, so a sequence cut
  // off at the end of the text counts as no white space.
  auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  if (c == 0xC2 && (at(pos + 1) == 0x85 || at(pos + 1) == 0xA0)) return 2;
  if (c == 0xE1 && at(pos + 1) == 0x9A && at(pos + 2) == 0x80) return 3;
  if (c == 0xE2 && at(pos + 1) == 0x80) {
    const auto d = at(pos + 2);
    // The last byte picks the character: 80 to 8A are U+2000 to U+200A, and A8, A9 and AF are
    // U+2028, U+2029 and U+202F.
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && at(pos + 1) == 0x81 && at(pos + 2) == 0x9F) return 3;
  if (c == 0xE3 && at(pos + 1) == 0x80 && at(pos + 2) == 0x80) return 3;
  return 0;
}

// Start of the UTF-8 character that ends just before `end`.
std::size_t char_start_before(const std::string& s, std::size_t end) {
  // Needs `end` above 0. Continuation bytes have the form 10xxxxxx and are stepped over until a
  // lead byte or the start of the text.
  std::size_t p = end - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  return p;
}

}  // namespace

std::string trim_white_space(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (!n) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t p = char_start_before(text, end);
    // The white space must fill the character exactly. For "a" followed by C2 A0, `end` is 3 and
    // `p` is 1, so the length 2 matches and `end` drops to 1.
    if (white_space_at(text, p) != end - p) break;
    end = p;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> pick_track_title(const std::vector<std::string>& titles) {
  for (const auto& title : titles) {
    const std::string trimmed = trim_white_space(title);
    if (trimmed.empty()) continue;
    const std::string lower = lower_utf8(trimmed);
    if (lower == "spotify" || lower == "spotify free" || lower == "spotify premium" || lower == "advertisement") {
      continue;
    }
    // The test runs on the trimmed text, so "Artist - " with nothing after the dash does not
    // qualify.
    if (trimmed.find(" - ") != std::string::npos) return title;
  }
  return std::nullopt;
}

std::optional<std::string> detect_now_playing(const std::vector<ProcessRecord>& processes,
                                              const std::vector<WindowRecord>& windows) {
  std::unordered_set<int> player;
  for (const auto& p : processes) {
    const std::string name = lower_utf8(p.name);
    if (name == "spotify.exe" || name == "spotify") player.insert(p.pid);
  }
  if (player.empty()) return std::nullopt;
  std::vector<std::string> titles;
  for (const auto& w : windows) {
    if (!w.viewable || !player.count(w.pid) || w.title.empty()) continue;
    titles.push_back(w.title);
  }
  auto picked = pick_track_title(titles);
  if (!picked) return std::nullopt;
  return trim_white_space(*picked);
}

std::optional<std::string> detect_now_playing() {
  const auto processes = list_processes();
  bool any = false;
  for (const auto& p : processes) {
    const std::string name = lower_utf8(p.name);
    any = any || name == "spotify.exe" || name == "spotify";
  }
  if (!any) return std::nullopt;
  return detect_now_playing(processes, list_windows());
}

std::string write_now_playing(const std::optional<std::string>& track) {
  if (!track) return "null";
  // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw on such a
  // title.
  return "{\"track\":" + nlohmann::json(*track).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace velmor
