/*
 * Starts child processes through one shared spawn step and offers two ways of dealing with them.
 * run_program gives the child two pipes, drains both and only then reaps it, blocking its caller
 * all the while. start_program discards the output and leaves the reaping to a detached thread. A
 * failed start is thrown as an exception by the first and returned as text by the second.
 */
#include "platform/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmor {
namespace {

constexpr std::size_t kOutputLimit = 8 * 1024 * 1024;

// The pointers borrow from `program` and `args`, so both must outlive the result. The closing null
// marks the end of the list for the spawn call.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Spawns with stdin on /dev/null, stdout and stderr on the given descriptors
// (-1: /dev/null), and every other descriptor closed. Answers the pid or the errno.
std::pair<pid_t, int> spawn(const std::string& program, const std::vector<std::string>& args, int out, int err,
                            char** envp) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (err >= 0)
    posix_spawn_file_actions_adddup2(&actions, err, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // File actions run in the order they were added. Placed before the dup2 actions, this one would
  // close the pipe ends before they were copied to 1 and 2.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A fresh signal mask and default dispositions, whatever the host blocks.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto argv = argv_of(program, args);
  pid_t pid = -1;
  // A name without "/" is looked up in this process's PATH.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return {rc == 0 ? pid : -1, rc};
}

void wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  // Close-on-exec keeps these ends out of programs that other threads start meanwhile; an
  // inherited write end would hold back the end of file.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  char* empty_env[] = {nullptr};
  // The parent drops its write ends right after the spawn, or the reads below would never see the
  // end of the streams.
  auto [pid, rc] = spawn(program, args, out[1], err[1], empty_env);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("Failed to run " + program + ": " + std::strerror(rc));
  }

  ProgramResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.stdout_text, &result.stderr_text};
  int open_streams = 2;
  char buffer[65536];
  // Both streams are polled together, because a child blocked on one full pipe would never finish
  // the other.
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        // Past the limit the bytes are dropped but still read, so the child does not block. With
        // 8,388,600 bytes held, room is 8 and a 100-byte read adds 8.
        const std::size_t room = kOutputLimit - std::min(kOutputLimit, sinks[i]->size());
        sinks[i]->append(buffer, std::min<std::size_t>(room, std::size_t(n)));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so this stream is retired while the other keeps its
        // index.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  wait_for(pid, status);
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::optional<std::string> start_program(const std::string& program, const std::vector<std::string>& args) {
  auto [pid, rc] = spawn(program, args, -1, -1, environ);
  if (pid < 0) return "Failed to run " + program + ": " + std::strerror(rc);
  // Without this wait the ended child would stay a zombie while the host runs.
  std::thread([pid = pid] {
    int status = 0;
    wait_for(pid, status);
  }).detach();
  return std::nullopt;
}

}  // namespace velmor
