// Factory of the Qt WebEngine desktop shell (the header itself is Qt-free).
#pragma once

#include <memory>

#include "shell/shell.h"

namespace velmor {

std::unique_ptr<ShellBackend> make_qt_backend();

}  // namespace velmor
