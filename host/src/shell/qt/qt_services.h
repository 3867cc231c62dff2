// The desktop services of the Qt shell: xdg-open for targets, freedesktop
// notifications over the D-Bus session bus, Qt's own dialogs, and X11 key
// grabs for global shortcuts. Created on the main thread after the
// application object.
#pragma once

#include <memory>

#include "shell/desktop_services.h"

namespace velmor {

std::unique_ptr<DesktopServices> make_qt_services();

}  // namespace velmor
