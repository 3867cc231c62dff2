/*
 * Builds one switch string from the environment's switches and the host's own, with the
 * environment winning on equal names. The environment text is split first and its names collected,
 * so that the host's list can then be filtered against them.
 */
#include "app/engine_switches.h"

#include <set>

namespace velmor {

namespace {

std::string_view switch_name(std::string_view token) { return token.substr(0, token.find('=')); }

}  // namespace

std::vector<std::string_view> host_engine_switches(bool graphics_device) {
  if (graphics_device) return {};
  return {"--disable-gpu"};
}

std::string merge_engine_switches(std::string_view from_environment, std::span<const std::string_view> ours) {
  std::string merged;
  std::set<std::string_view, std::less<>> named;
  std::size_t at = 0;
  while (at < from_environment.size()) {
    const std::size_t start = from_environment.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = from_environment.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = from_environment.size();
    const std::string_view token = from_environment.substr(start, end - start);
    named.insert(switch_name(token));
    if (!merged.empty()) merged += ' ';
    merged += token;
    at = end;
  }
  for (std::string_view token : ours) {
    // With "--disable-gpu=0" in the environment, the name "--disable-gpu" is already held, so the
    // host's bare "--disable-gpu" is dropped.
    if (named.contains(switch_name(token))) continue;
    if (!merged.empty()) merged += ' ';
    merged += token;
  }
  return merged;
}

}  // namespace velmor
