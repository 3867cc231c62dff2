// Diagnostics of the host: single lines, information on the standard output
// and failures on the standard error stream, each opened by its caller's
// bracketed area tag; and the fatal start-up exit.
#pragma once

#include <string_view>

namespace velmor {

void log_info(std::string_view line);
void log_error(std::string_view line);

// Writes "<message>: <cause>" to the standard error stream and ends the process
// with exit code 101 without further clean-up.
[[noreturn]] void fatal_start_error(std::string_view message, std::string_view cause);

inline constexpr int kFatalExitCode = 101;

// True when a test asked, through VELMOR_TEST_FAIL, for the start-up step
// `point` to fail. Always false in builds without the test switches.
bool fault_requested(std::string_view point);

}  // namespace velmor
