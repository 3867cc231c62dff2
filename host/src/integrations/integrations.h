// Game integrations as the start of the program sees them. The integrations
// file, its registry and the loopback receiver come with the integrations
// feature; until then the setup step has nothing to start.
#pragma once

#include "shell/shell.h"

namespace velmor {

void init_integrations(Shell& shell);

}  // namespace velmor
