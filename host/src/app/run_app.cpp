// The main body of the program, bound to the Qt desktop shell and the
// embedded web client (kept out of the core library so that tests link
// neither).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/assembly.h"
#include "app/diagnostics.h"
#include "app/entry.h"
#include "assets/embedded_assets.h"
#include "shell/plugins/desktop_plugins.h"
#include "shell/qt/qt_backend.h"

namespace velmor {

const EmbeddedAssets& embedded_assets();

namespace {

// A restart asked for by a page: the same program with the same arguments,
// in this process, once the shell has shut down.
[[noreturn]] void restart_process() {
  std::vector<char*> argv;
  for (const auto& a : process_arguments()) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  fatal_start_error("Failed to restart the application", std::strerror(errno));
}

}  // namespace

void run_app() {
  AppBuilder builder = assemble_app();
  std::shared_ptr<const Context> context = build_context(embedded_assets());

  std::unique_ptr<App> app;
  try {
    auto backend = make_qt_backend();
    app = std::move(builder).build(*backend, context);
  } catch (const std::exception& e) {
    fatal_start_error("Failed to build the application", e.what());
  }
  const int code = app->run();
  if (restart_requested()) {
    app.reset();
    restart_process();
  }
  std::exit(code);
}

}  // namespace velmor
