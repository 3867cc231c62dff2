// Starting other programs: running one to completion with its output
// captured (for the shell plugin's execute), and handing a target to the
// desktop's opener (xdg-open) without waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct ProgramResult {
  std::optional<int> code;    // exit status, when it exited
  std::optional<int> signal;  // the signal that ended it, when one did
  std::string stdout_text;
  std::string stderr_text;
};

// Runs `program` (a bare name looked up in PATH, or a path) with `args`, an
// empty environment, no standard input and no other open files, and waits
// for it to end. Each output stream keeps at most its first 8 MiB. Throws
// std::runtime_error when the program cannot be started.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args);

// Starts `program` with `args` in this process's environment, its standard
// streams on /dev/null, and reaps it in the background. Nothing on success,
// else the error text.
std::optional<std::string> start_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace velmor
