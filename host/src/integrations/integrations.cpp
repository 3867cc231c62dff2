#include "integrations/integrations.h"

namespace velmor {

void init_integrations(Shell&) {}

}  // namespace velmor
