// Whether the machine has a graphics device that OpenGL can drive: a DRM node
// under <dev>/dri, or the nodes of the proprietary driver that lacks them.
// Without one, OpenGL is a software rasteriser, which costs far more memory
// than the web engine's and the toolkit's own software paths while drawing no
// faster.
#pragma once

#include <filesystem>

namespace velmor {

bool has_graphics_device(const std::filesystem::path& dev = "/dev");

}  // namespace velmor
