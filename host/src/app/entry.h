// The process entry: builds the entry runtime and drives the main body.
#pragma once

#include <string>
#include <vector>

namespace velmor {

// The process's argument list, the program path first, as `app_main` got it.
const std::vector<std::string>& process_arguments();

int app_main(int argc, char** argv);

}  // namespace velmor
