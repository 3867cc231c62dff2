/*
 * Writes whole lines to the two standard streams under one shared mutex, so lines from different
 * threads do not mix, and flushes each at once.
 */
#include "app/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace velmor {
namespace {

std::mutex& output_mutex() {
  static std::mutex m;
  return m;
}

void write_line(std::FILE* stream, std::string_view line) {
  std::lock_guard lock(output_mutex());
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void log_info(std::string_view line) { write_line(stdout, line); }

void log_error(std::string_view line) { write_line(stderr, line); }

void fatal_start_error(std::string_view message, std::string_view cause) {
  std::string line(message);
  if (!cause.empty()) line += ": " + std::string(cause);
  // _Exit runs no destructors or exit handlers and may leave stdio buffers unwritten, so pending
  // output is flushed by hand first.
  std::fflush(stdout);
  write_line(stderr, line);
  std::_Exit(kFatalExitCode);
}

bool fault_requested([[maybe_unused]] std::string_view point) {
#ifdef VELMOR_TEST_SWITCHES
  const char* value = std::getenv("VELMOR_TEST_FAIL");
  return value != nullptr && point == value;
#else
  return false;
#endif
}

}  // namespace velmor
