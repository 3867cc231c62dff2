// The border colour of a window's frame. X11 window managers offer no
// border colour that a client can set, so on Linux the colour is recorded
// for the window and nothing else happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/shell.h"

namespace velmor {

// `colorref`: red | green << 8 | blue << 16.
void set_window_border_color(Window& window, std::uint32_t colorref);

// The last colour set for the window labelled `label`.
std::optional<std::uint32_t> recorded_border_color(std::string_view label);

}  // namespace velmor
