// Window events of the application: closing "main" ends the program.
#pragma once

#include "shell/shell.h"

namespace velmor {

void on_main_window_event(Shell& shell, Window& window, WindowEvent& event);

}  // namespace velmor
