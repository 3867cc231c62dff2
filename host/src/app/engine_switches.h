// The web engine's command-line switches that the host adds before the engine
// starts, through QTWEBENGINE_CHROMIUM_FLAGS. Each is there because it lowers
// the program's memory or start time without changing what pages show; a
// switch that the environment already names keeps the environment's value, so
// a user or a test can still override any of them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The switches the host adds, in the engine's own "--name[=value]" form:
// without a graphics device, the engine composites in software rather than
// through a software OpenGL.
std::vector<std::string_view> host_engine_switches(bool graphics_device);

// `from_environment` (whitespace-separated switches, possibly empty) followed
// by those of `ours` whose name it does not already hold. Names compare up to
// the first "=".
std::string merge_engine_switches(std::string_view from_environment, std::span<const std::string_view> ours);

}  // namespace velmor
