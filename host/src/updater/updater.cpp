#include "updater/updater.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "app/diagnostics.h"
#include "app/runtime.h"

#ifndef VELMOR_BUNDLE_TYPE
#define VELMOR_BUNDLE_TYPE ""
#endif

namespace velmor {
namespace {

std::atomic<std::uint64_t> g_background_starts{0};

WindowDefinition update_window_definition() {
  WindowDefinition def;
  def.label = "updater";
  def.url = "updater.html";
  def.title = "Velmor";
  def.width = 300;
  def.height = 300;
  def.center = true;
  return def;
}

void finish_launch_update(Shell& shell, const std::function<void(Shell&)>& continuation,
                          std::chrono::seconds next_delay) {
  if (Window* window = shell.get_window("updater")) window->request_close();
  continuation(shell);
  run_background_updater(shell, next_delay);
}

}  // namespace

InstallKind install_kind_for_bundle(std::string_view bundle_type) {
  if (bundle_type == "nsis" || bundle_type == "appimage") return InstallKind::Automatic;
  if (bundle_type == "msi" || bundle_type == "deb" || bundle_type == "rpm") return InstallKind::Admin;
  return InstallKind::Unknown;
}

InstallKind bundle_install_kind() {
#ifdef VELMOR_TEST_SWITCHES
  // Test builds let a test choose the bundle type.
  if (const char* injected = std::getenv("VELMOR_TEST_BUNDLE_TYPE")) return install_kind_for_bundle(injected);
#endif
  return install_kind_for_bundle(VELMOR_BUNDLE_TYPE);
}

void open_update_window(Shell& shell, std::function<void(Shell&)> continuation) {
  try {
    shell.create_window(update_window_definition());
  } catch (const std::exception& e) {
    log_error(std::string("[Updater] Could not open the update window: ") + e.what());
    continuation(shell);
    run_background_updater(shell, std::chrono::seconds(0));
    return;
  }
  // The launch check has no update service to ask yet: it ends at once and
  // hands back to the main thread like a check that found nothing.
  spawn_task([&shell, continuation = std::move(continuation)]() mutable {
    shell.run_on_main_thread([&shell, continuation = std::move(continuation)] {
      finish_launch_update(shell, continuation, std::chrono::seconds(0));
    });
  });
}

void run_background_updater(Shell&, std::chrono::seconds) {
  g_background_starts.fetch_add(1, std::memory_order_relaxed);
  // Nothing to check against yet; the task ends at once.
  spawn_task([] {});
}

std::uint64_t background_updaters_started() { return g_background_starts.load(std::memory_order_relaxed); }

}  // namespace velmor
