#include "app/runtime.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/diagnostics.h"

namespace velmor {
namespace {

unsigned worker_count(unsigned requested) {
  if (requested) return requested;
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 2;
}

}  // namespace

TaskRuntime::TaskRuntime(unsigned threads) : pool_(worker_count(threads)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::shutdown() { pool_.join(); }

std::unique_ptr<TaskRuntime> build_entry_runtime() {
  if (fault_requested("runtime")) throw std::runtime_error("forced failure (VELMOR_TEST_FAIL=runtime)");
  return std::make_unique<TaskRuntime>();
}

TaskRuntime& shell_runtime() {
  // Never destroyed: background tasks may still run while the process exits.
  static TaskRuntime* runtime = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      runtime = new TaskRuntime();
    } catch (const std::exception& e) {
      fatal_start_error("Failed building the shell task runtime", e.what());
    }
  });
  return *runtime;
}

}  // namespace velmor
