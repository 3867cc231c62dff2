// The least of the updater that the start of the program needs: the shared
// updater state, the installation kind of this build, the launch-time update
// window and the background updater. Neither checks for updates yet; the
// update service comes with the updater itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace velmor {

struct UpdateStatus {
  std::string state;  // empty until the first check reports
};

// Managed by the shell from the setup sequence on; looked up by type.
struct UpdaterState {
  std::mutex mutex;
  UpdateStatus status;
};

enum class InstallKind { Automatic, Admin, Unknown };

// From the bundle type that packaging records in the build: an AppImage or
// NSIS installer updates itself, a DEB, RPM or MSI package needs an
// administrator, anything else (a development build) is unknown.
InstallKind install_kind_for_bundle(std::string_view bundle_type);
InstallKind bundle_install_kind();

// Opens the window "updater" and runs the launch-time check with it; when
// that ends (at once for now), closes the window, runs `continuation` once on
// the main thread and starts the background updater.
void open_update_window(Shell& shell, std::function<void(Shell&)> continuation);

// Starts the background updater as a detached task after `delay`.
void run_background_updater(Shell& shell, std::chrono::seconds delay);

// How many background updaters this process has started.
std::uint64_t background_updaters_started();

}  // namespace velmor
