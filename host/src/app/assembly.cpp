/*
 * Registers plugins and handlers on a builder and, separately, produces the context on a dedicated
 * thread with an explicit stack size. The worker reports through a job record in the caller's
 * frame, storing either a context or an error text, which the caller reads only after joining. A
 * failure on the context path ends the process instead of returning.
 */
#include "app/assembly.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

#include "app/diagnostics.h"
#include "app/setup.h"
#include "commands/dispatcher.h"
#include "desktop/desktop_prefs.h"
#include "shell/plugins/plugins.h"

namespace velmor {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  const EmbeddedAssets* assets = nullptr;
  std::shared_ptr<const Context> context;
  std::string error;
};

// An exception leaving a thread's start routine would terminate the process, so both handlers turn
// it into text.
void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "velmor-context");
  try {
    job->context = generated_context(*job->assets);
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

AppBuilder assemble_app() {
  AppBuilder builder;
  for (auto& plugin : make_plugins()) builder.plugin(std::move(plugin));
  builder.on_window_event(on_main_window_event);
  builder.setup(setup_app);
  builder.invoke_handler(dispatch_command);
  return builder;
}

std::shared_ptr<const Context> build_context(const EmbeddedAssets& assets) {
  constexpr const char* kThreadFailure = "unable to create thread with 8MiB stack";
  if (fault_requested("context-thread"))
    fatal_start_error(kThreadFailure, "forced failure (VELMOR_TEST_FAIL=context-thread)");

  ContextJob job;
  job.assets = &assets;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  // The pthread calls return their error number rather than setting errno.
  if (rc != 0) fatal_start_error(kThreadFailure, std::strerror(rc));
  pthread_join(thread, nullptr);

  if (!job.context) fatal_start_error("The generated context failed during its creation", job.error);
  return job.context;
}

}  // namespace velmor
