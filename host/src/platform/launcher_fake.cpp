/*
 * Every open succeeds; the lock keeps simultaneous opens from corrupting the list.
 */
#include "platform/launcher.h"

namespace velmor {

std::optional<std::string> FakeLauncher::open(const std::string& target) {
  std::lock_guard lock(mutex_);
  opened.push_back(target);
  return std::nullopt;
}

}  // namespace velmor
