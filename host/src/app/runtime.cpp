/*
 * Owns the worker pools and counts the work of each task group. A group's mutex guards both its
 * count and its joined flag, so join() can close the group and then wait for the count to reach
 * zero.
 */
#include "app/runtime.h"

#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/diagnostics.h"

namespace velmor {
namespace {

unsigned worker_count(unsigned requested) {
  if (requested) return requested;
  // The library may report 0 when the processor count is unknown.
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 2;
}

}  // namespace

TaskRuntime::TaskRuntime(unsigned threads) : pool_(worker_count(threads)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::shutdown() { pool_.join(); }

bool TaskGroup::enter() {
  std::lock_guard lock(mutex_);
  // Checking and counting under one lock means a task is either refused or waited for.
  if (joined_) return false;
  ++running_;
  return true;
}

void TaskGroup::leave() {
  std::lock_guard lock(mutex_);
  --running_;
  idle_.notify_all();  // under the lock: join() cannot return before this call ends
}

void TaskGroup::join() {
  std::unique_lock lock(mutex_);
  // Set before waiting, so the count can only fall. A task of this group must not call join(),
  // since its own count would keep the wait from ending.
  joined_ = true;
  idle_.wait(lock, [this] { return running_ == 0; });
}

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
