#include "app/entry.h"

#include "app/assembly.h"
#include "app/diagnostics.h"
#include "app/runtime.h"

namespace velmor {

int app_main(int argc, char** argv) {
  set_process_arguments(std::vector<std::string>(argv, argv + argc));

  std::unique_ptr<TaskRuntime> runtime;
  try {
    runtime = build_entry_runtime();
  } catch (const std::exception& e) {
    fatal_start_error("Failed building the Runtime", e.what());
  }

  // The main body runs here, on the main thread; the event loop it ends in
  // ends the process, so this only returns if the loop never started.
  run_app();

  runtime->shutdown();
  return 0;
}

}  // namespace velmor
