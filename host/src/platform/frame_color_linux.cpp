/*
 * Keeps the latest colour per window label in one process-wide map; a mutex guards both setting
 * and reading. Entries are not removed here, so a colour stays readable under its label after the
 * window is gone.
 */
#include <map>
#include <mutex>
#include <string>

#include "platform/frame_color.h"

namespace velmor {
namespace {

std::mutex& colors_mutex() {
  static std::mutex m;
  return m;
}

// The transparent comparison lets a string_view be looked up without building a string.
std::map<std::string, std::uint32_t, std::less<>>& colors() {
  static std::map<std::string, std::uint32_t, std::less<>> map;
  return map;
}

}  // namespace

void set_window_border_color(Window& window, std::uint32_t colorref) {
  std::lock_guard lock(colors_mutex());
  colors()[window.label()] = colorref;
}

std::optional<std::uint32_t> recorded_border_color(std::string_view label) {
  std::lock_guard lock(colors_mutex());
  auto it = colors().find(label);
  if (it == colors().end()) return std::nullopt;
  return it->second;
}

}  // namespace velmor
