// Global shortcuts on X11: passive key grabs on the root window through a
// connection of their own, served by one thread. Without an X display every
// grab answers an error.
#pragma once

#include <memory>

#include "shell/desktop_services.h"

namespace velmor {

std::unique_ptr<GlobalShortcuts> make_x11_shortcuts();

}  // namespace velmor
