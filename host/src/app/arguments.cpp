// The process's argument list, kept apart from the entry so that code which
// reads it does not pull the program's main body along.
#include "app/entry.h"

namespace velmor {
namespace {

std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

const std::vector<std::string>& process_arguments() { return arguments(); }

void set_process_arguments(std::vector<std::string> args) { arguments() = std::move(args); }

}  // namespace velmor
