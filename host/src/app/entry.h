// The process entry: builds the entry runtime and drives the main body.
#pragma once

#include <string>
#include <vector>

namespace velmor {

// The process's argument list, the program path first, as `app_main` got it.
const std::vector<std::string>& process_arguments();
// Replaces the recorded argument list (the entry does; tests may too).
void set_process_arguments(std::vector<std::string> args);

int app_main(int argc, char** argv);

}  // namespace velmor
