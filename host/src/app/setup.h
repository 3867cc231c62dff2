// The setup sequence run once the event loop is ready and "main" exists.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace velmor {

// Shows "main" once its page has loaded. Answers an error text only for a
// failure that must end the program.
std::optional<std::string> setup_app(Shell& shell);

}  // namespace velmor
