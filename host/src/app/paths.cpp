/*
 * Works out per-user folders from environment variables with fallbacks, and the program's own
 * location from /proc. Nothing here checks that a folder exists.
 */
#include "app/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velmor {
namespace {

std::filesystem::path home_dir() {
  // An empty HOME counts as unset; the user database comes next, then the root folder.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::filesystem::path xdg_base(const char* variable, const std::filesystem::path& fallback_under_home) {
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return xdg;
  return home_dir() / fallback_under_home;
}

}  // namespace

std::filesystem::path app_data_dir(std::string_view identifier) {
  return xdg_base("XDG_DATA_HOME", std::filesystem::path(".local") / "share") / std::string(identifier);
}

std::filesystem::path xdg_config_home() { return xdg_base("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path program_path() {
  std::error_code ec;
  // A failed read of the link yields an empty path rather than an exception.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace velmor
