// The main body of the program, bound to the Qt desktop shell and the
// embedded web client (kept out of the core library so that tests link
// neither).
#include <cstdlib>
#include <exception>

#include "app/assembly.h"
#include "app/diagnostics.h"
#include "assets/embedded_assets.h"
#include "shell/qt/qt_backend.h"

namespace velmor {

const EmbeddedAssets& embedded_assets();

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
  std::exit(app->run());
}

}  // namespace velmor
