// The setup sequence, run once on the main thread when the event loop is
// ready and "main" exists: desktop preferences and tray, updater state,
// integrations, showing "main" with its capture permissions, then either the
// launch-time update window or the start-up visibility with the background
// updater.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace velmor {

// Answers an error text only for a failure that must end the program.
std::optional<std::string> setup_app(Shell& shell);

}  // namespace velmor
