// The assembled application on the headless shell: plugin order, window-state
// restore and save around "main", closing "main", and the routing of
// invocations.
#include "app/assembly.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/runtime.h"
#include "desktop/desktop_prefs.h"
#include "shell/fake/fake_shell.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/window_state.h"

namespace velmor {
const EmbeddedAssets& fixture_assets();
}

namespace {

using namespace velmor;

// Gives each test a data directory named after the process id and the test, so that test processes
// running side by side do not share a window-state file. The directory is wiped before the test as
// well as after it, because a run that crashed may have left files behind under the same name.
class AssembledApp : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = std::filesystem::temp_directory_path() / ("velmor-app-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    reset_desktop_preferences();
  }
  void TearDown() override { std::filesystem::remove_all(data_); }

  // Only builds the application; windows appear once the test calls ready(). That gap is where a
  // test installs probes or checks the state before the loop. The single 1920 by 1080 monitor
  // decides which saved positions count as on screen.
  FakeShell& build() {
    backend_ = std::make_unique<FakeBackend>(data_, std::vector<Monitor>{Monitor{"primary", Rect{0, 0, 1920, 1080}}});
    app_ = assemble_app().build(*backend_, generated_context(fixture_assets()));
    return *backend_->shell();
  }

  std::filesystem::path data_;
  std::unique_ptr<FakeBackend> backend_;
  std::unique_ptr<App> app_;
};

TEST_F(AssembledApp, PluginsRegisterAndStartInTheirFixedOrder) {
  FakeShell& shell = build();
  const auto& plugins = shell.spec().plugins;
  // Must stop the test on a mismatch, since the loop below indexes expected by the number of
  // plugins and would read past its end.
  ASSERT_EQ(plugins.size(), 13u);
  const char* expected[] = {"single-instance", "deep-link", "fs",          "os",      "http",
                            "notification",    "dialog",    "shell",       "process", "global-shortcut",
                            "autostart",       "updater",   "window-state"};
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    EXPECT_EQ(plugins[i]->id(), expected[i]);
    EXPECT_TRUE(plugins[i]->started()) << plugins[i]->id();
  }
  // Started at build, before the loop created any window.
  EXPECT_EQ(shell.get_window("main"), nullptr);
}

TEST_F(AssembledApp, MainIsCreatedHiddenAndTheSetupShowsIt) {
  FakeShell& shell = build();
  // Starts as true so that the test also fails when the probe never runs.
  bool visible_at_creation = true;
  shell.set_window_created_probe([&](Window& w) { visible_at_creation = w.is_visible(); });
  shell.ready();
  EXPECT_FALSE(visible_at_creation);
  FakeWindow* main = shell.window("main");
  EXPECT_EQ(main->geometry().width, 1280u);
  EXPECT_EQ(main->geometry().height, 720u);
  EXPECT_TRUE(main->is_visible());
  EXPECT_TRUE(main->focused());
}

TEST_F(AssembledApp, RestoresSavedSizeButNotAnOffScreenPosition) {
  // The position 5000, 5000 lies far outside the 1920 by 1080 monitor, while 1000 by 700 fits on
  // it. The size and the maximised flag must therefore come back and the position must not.
  WindowStateRecord saved{1000, 700, 5000, 5000, 0, 0, true, true, false, false};
  write_window_states(data_ / ".window-state.json", {{"main", saved}, {"overlay", saved}});
  FakeShell& shell = build();
  shell.ready();
  FakeWindow* main = shell.window("main");
  EXPECT_EQ(main->geometry().width, 1000u);
  EXPECT_EQ(main->geometry().height, 700u);
  EXPECT_NE(main->geometry().x, 5000);
  EXPECT_TRUE(main->maximized());
}

TEST_F(AssembledApp, ClosingMainExitsWithZeroAndSavesOnlyMain) {
  // A record left from an earlier run for a window other than "main". The save has to drop it,
  // which the count of one record at the end proves.
  WindowStateRecord stale{1, 1, 0, 0, 0, 0, false, false, false, false};
  write_window_states(data_ / ".window-state.json", {{"overlay", stale}});
  FakeShell& shell = build();
  shell.ready();
  shell.window("main")->set_position(40, 30);
  shell.request_close("main");
  // The close request takes effect while the loop is pumped, and the result is the exit code. The
  // state file is read only after finish().
  EXPECT_EQ(shell.pump(), 0);
  shell.finish();

  auto states = read_window_states(data_ / ".window-state.json");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("main").x, 40);
  EXPECT_EQ(states.at("main").width, 1280u);
}

TEST_F(AssembledApp, UnknownCommandsAreAnsweredNotFound) {
  FakeShell& shell = build();
  shell.ready();
  // Near misses on purpose: a capital letter or a trailing space must not match, so names have to
  // be compared exactly, without trimming or folding case.
  for (const char* name : {"gree", "Greet", "get_close_to_tray "}) {
    auto answer = shell.invoke("main", name);
    shell.pump();
    ASSERT_TRUE(answer->has_value()) << name;
    EXPECT_FALSE((*answer)->ok);
    EXPECT_EQ((*answer)->body, std::string("Command ") + name + " not found");
  }
}

TEST(Responder, AnswersOnceAndNeverLeavesACallerWaiting) {
  std::vector<std::pair<bool, std::string>> answers;
  {
    // Leaving this block destroys a responder whose sink is already spent, so the destructor adds
    // nothing. Together with the dropped one below that makes two answers, not three or four.
    Responder r([&](bool ok, std::string body) { answers.emplace_back(ok, body); });
    r.resolve(Json{{"a", 1}});
    r.reject("late");  // ignored
  }
  {
    Responder dropped([&](bool ok, std::string body) { answers.emplace_back(ok, body); });
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_pair(true, std::string(R"({"a":1})")));
  EXPECT_FALSE(answers[1].first);
}

TEST(Runtime, SpawnedTasksNeverRunOnTheCallingThread) {
  std::promise<std::thread::id> ran_on;
  spawn_task([&] { ran_on.set_value(std::this_thread::get_id()); });
  auto future = ran_on.get_future();
  // The time limit turns a task that never runs into a failure; without it, get() below would
  // block forever. A task run inline would pass here but fail the comparison of thread ids.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

}  // namespace
