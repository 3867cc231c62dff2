// The application's commands over any argument body: the first byte picks a
// command of the joined table, the second how it is called, the rest is
// the body (JSON text, or a byte payload when it is no JSON). Properties: a
// command of the table is taken and answered exactly once, from its own
// thread or a task, with a JSON result or an error text, never both and
// never the responder's fallback; a name outside the table is left
// unanswered to the shell.
//
// The application runs on the headless shell with folders of its own, no
// display and no session bus, and PATH names an empty folder, so that no
// command starts a program or reaches the desktop.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/assembly.h"
#include "app/entry.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "fuzz_check.h"
#include "shell/fake/fake_shell.h"

namespace velmor {
const EmbeddedAssets& fuzz_assets();
}

namespace {

using velmor::Json;
using velmor::fuzz::escaped;

struct Application {
  std::unique_ptr<velmor::FakeBackend> backend;
  std::unique_ptr<velmor::App> app;
};

Application* application = nullptr;

struct Answers {
  std::mutex mutex;
  int count = 0;
  bool ok = false;
  std::string body;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto root = std::filesystem::temp_directory_path() / ("velmor-fuzz-commands-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  for (const char* dir : {"data", "config", "home", "bin"}) std::filesystem::create_directories(root / dir);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("PATH", (root / "bin").c_str(), 1);
  // No desktop to reach: no display, no session bus, no URL handlers.
  ::setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  velmor::set_process_arguments({"/usr/bin/velmor"});
  application = new Application;
  application->backend = std::make_unique<velmor::FakeBackend>(
      root / "data" / "app", std::vector<velmor::Monitor>{velmor::Monitor{"primary", velmor::Rect{0, 0, 1920, 1080}}});
  application->app =
      velmor::assemble_app().build(*application->backend, velmor::generated_context(velmor::fuzz_assets()));
  application->backend->shell()->ready();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  velmor::FakeShell& shell = *application->backend->shell();
  const auto table = velmor::command_table();
  const velmor::CommandInfo& info = table[data[0] % table.size()];
  const std::uint8_t how = data[1];
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

  velmor::Invocation invocation;
  invocation.command = std::string(info.name);
  // Names that only resemble a command: cut short, or with a byte more.
  const bool renamed = (how & 0x0c) != 0;
  if ((how & 0x0c) == 0x04) invocation.command.pop_back();
  if ((how & 0x0c) == 0x08) invocation.command += char(data[0]);
  if ((how & 0x0c) == 0x0c) invocation.command[0] ^= 0x20;
  invocation.window_label = (how & 1) ? "overlay" : "main";
  invocation.webview_label = invocation.window_label;
  invocation.origin = std::string(velmor::kAssetOrigin);
  Json args = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded() || (how & 2)) {
    invocation.args = nullptr;
    invocation.raw_body = std::string(body);
  } else {
    invocation.args = std::move(args);
  }

  auto answers = std::make_shared<Answers>();
  invocation.responder = velmor::Responder([answers](bool ok, std::string text) {
    std::lock_guard lock(answers->mutex);
    ++answers->count;
    answers->ok = ok;
    answers->body = std::move(text);
  });

  bool known = false;
  for (const auto& command : table) known = known || command.name == invocation.command;
  FUZZ_CHECK(known || renamed, "%s is not in the table", invocation.command.c_str());
  const bool taken = velmor::dispatch_command(shell, invocation);
  if (!known) {
    FUZZ_CHECK(!taken && !invocation.responder.answered(), "%s was taken", escaped(invocation.command).c_str());
    return 0;
  }
  FUZZ_CHECK(taken, "%s was not taken", invocation.command.c_str());

  // Detached commands answer from a task; main-thread work they queue runs here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    shell.pump();
    {
      std::lock_guard lock(answers->mutex);
      if (answers->count > 0) break;
    }
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline, "%s did not answer within 5 s", invocation.command.c_str());
    std::this_thread::yield();
  }
  if (info.mode == velmor::CommandMode::Async) {
    // A second answer would come from the same task, right after the first.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  shell.pump();

  std::lock_guard lock(answers->mutex);
  FUZZ_CHECK(answers->count == 1, "%s answered %d times", invocation.command.c_str(), answers->count);
  FUZZ_CHECK(answers->body != "The command ended without an answer", "%s ended without an answer",
             invocation.command.c_str());
  if (answers->ok) {
    const Json result = Json::parse(answers->body, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(!result.is_discarded(), "%s answered a result that is no JSON: %s", invocation.command.c_str(),
               escaped(answers->body).c_str());
  } else {
    FUZZ_CHECK(!answers->body.empty(), "%s answered an empty error", invocation.command.c_str());
  }
  if (!info.available && answers->ok) {
    FUZZ_CHECK(false, "%s is not built, yet answered a result", invocation.command.c_str());
  }
  return 0;
}
