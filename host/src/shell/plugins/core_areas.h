// The desktop shell's core command areas as pages reach them through
// "plugin:<area>|<command>": window, webview, event and app, and the areas
// this platform does not provide (image, menu, path, resources, tray), whose
// granted commands answer "not supported on this platform".
//
// Window commands act on the calling page's window, or on the window named by
// an optional `label` argument. Sizes and positions in answers are in the
// window system's pixels; set_size and set_position take logical pixels
// ({width, height} and {x, y}).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shell/plugins/call.h"

namespace velmor {

class ShellBase;

// The event every window gets about itself when its size changes; payload
// {width, height} of its inner area in the window system's pixels.
inline constexpr std::string_view kResizeEvent = "window://resize";

// Event names hold only letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

std::map<std::string, CommandTable, std::less<>> make_core_areas(ShellBase& shell);

}  // namespace velmor
