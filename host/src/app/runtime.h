// Task runtimes of the process. The entry runtime exists to drive the main
// body; asynchronous commands and background work run on the shell task
// runtime, created at the first spawn and kept until the process ends.
// Spawned work never runs on the main thread.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace velmor {

class TaskRuntime {
 public:
  using Executor = boost::asio::thread_pool::executor_type;

  // Starts `threads` workers (0: one per processor). Throws std::system_error
  // when the workers cannot be started.
  explicit TaskRuntime(unsigned threads = 0);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // For timers and sockets of the tasks.
  Executor executor() { return pool_.get_executor(); }

  template <class F>
  void spawn(F&& task) {
    boost::asio::post(pool_, std::forward<F>(task));
  }

  // Lets queued work finish, then joins the workers.
  void shutdown();

 private:
  boost::asio::thread_pool pool_;
};

// The entry runtime; throws std::system_error (or the forced start-up fault).
std::unique_ptr<TaskRuntime> build_entry_runtime();

// The shell task runtime, created on first use. A failure to create it ends
// the process with the fatal exit code.
TaskRuntime& shell_runtime();

// Runs `task` detached on the shell task runtime; callable from any thread.
template <class F>
void spawn_task(F&& task) {
  shell_runtime().spawn(std::forward<F>(task));
}

// The work of one owner (a plugin) on the shell task runtime, which the owner
// joins before it goes: its tasks and pending asynchronous operations may use
// the owner until join() returns. Once join() has begun nothing new starts.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { join(); }

  // Runs `task` on a worker of the shell task runtime; false (and `task`
  // never runs) once the group is joined.
  template <class F>
  bool spawn(F&& task) {
    if (!enter()) return false;
    spawn_task([this, task = std::forward<F>(task)]() mutable {
      try {
        task();
      } catch (...) {
      }
      leave();
    });
    return true;
  }

  // For asynchronous operations (timers): enter() before starting one, false
  // once the group is joined; leave() exactly once when its handler has run.
  bool enter();
  void leave();

  // Refuses new work, then waits until every task and operation has ended.
  void join();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  bool joined_ = false;
};

}  // namespace velmor
