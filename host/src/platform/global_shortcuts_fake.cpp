/*
 * Grabs succeed and are listed in order, duplicates included; a release removes every copy of its
 * accelerator.
 */
#include <algorithm>

#include "platform/global_shortcuts.h"

namespace velmor {

std::optional<std::string> FakeGlobalShortcuts::grab(const std::string& accelerator) {
  grabbed.push_back(accelerator);
  return std::nullopt;
}

void FakeGlobalShortcuts::release(const std::string& accelerator) { std::erase(grabbed, accelerator); }

}  // namespace velmor
