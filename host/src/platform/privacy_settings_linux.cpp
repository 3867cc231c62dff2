#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>

#include "platform/privacy_settings.h"

extern char** environ;

namespace velmor {
namespace {

// Starts `argv[0]` (looked up in PATH) with no standard input and does not
// wait for it; its exit is collected in the background.
std::optional<std::string> spawn_detached(const std::array<const char*, 3>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::string(argv[0]) + ": " + std::strerror(rc);
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> open_microphone_privacy_settings() {
  // GNOME's settings program has a microphone page; other desktops have no
  // microphone privacy settings to open.
  return spawn_detached({"gnome-control-center", "microphone", nullptr});
}

std::optional<std::string> open_notification_settings_page() {
  return spawn_detached({"gnome-control-center", "notifications", nullptr});
}

}  // namespace velmor
