// Application assembly: the plugins in their fixed order, the window-event
// handler, the setup sequence and the command handler on the shell's builder;
// the generated context made on a thread of its own; then build and run.
#pragma once

#include <memory>

#include "config/app_config.h"
#include "shell/shell.h"

namespace velmor {

struct EmbeddedAssets;

// Steps up to the build: a builder with everything registered.
AppBuilder assemble_app();

// Creates the generated context on a thread with an 8 MiB stack and joins it.
// Any failure ends the process with the fatal exit code.
std::shared_ptr<const Context> build_context(const EmbeddedAssets& assets);

// The main body. Ends only with the process.
void run_app();

}  // namespace velmor
