/*
 * Accepts a card or renderD entry under dri, else the nvidiactl node. A missing or unreadable dri
 * folder ends the loop through the error code instead of throwing.
 */
#include <string>

#include "platform/graphics_device.h"

namespace velmor {

bool has_graphics_device(const std::filesystem::path& dev) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dev / "dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return std::filesystem::exists(dev / "nvidiactl", ec);
}

}  // namespace velmor
