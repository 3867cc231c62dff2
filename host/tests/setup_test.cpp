// The setup sequence, the desktop preferences with the tray, and the
// hand-over of a second launch, on the headless shell.
#include "app/setup.h"

#include <sys/stat.h>

#include <algorithm>

#include "deep_link/deep_link.h"
#include "fake_app.h"
#include "shell/plugins/window_state.h"
#include "updater/updater.h"

namespace {

using namespace velmor;
using velmor::testing::FakeAppTest;
using velmor::testing::slurp;
using velmor::testing::spit;

// Runs the host's start-up on a fake shell and checks what comes out of it: windows, log text,
// tray, events and the settings file. A test prepares files or environment first, then calls
// build(), which takes the start-up to its end; build(false) stops short of ready(), so that a
// fault can be switched on in the shell before the test calls ready() itself. After that, call()
// sends commands as a page would, and shell().pump() lets queued work run and reports an exit code
// once the program is ending. The close-to-tray flag lives both in memory and in the file, and
// several tests check that the two may differ.
class Setup : public FakeAppTest {
 protected:
  // Runs `fn` with stdout and stderr captured.
  template <class F>
  std::pair<std::string, std::string> captured(F&& fn) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The captures must be open before this call and are closed by the two Get calls after it.
    // GoogleTest allows one capture per stream at a time, so `fn` must not call captured() again.
    fn();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {out, ::testing::internal::GetCapturedStderr()};
  }
  // Does not detect idleness: it pumps a fixed 50 rounds with 2 ms between them, so at least 100
  // ms pass in which background work can hand its results to the shell.
  void pump_until_idle() {
    for (int i = 0; i < 50; ++i) {
      shell().pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // A substring search, so `line` may be just the start of a longer message.
  static bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }
};

// One start: the first two fields are its conditions, the last is the expected result.
struct MatrixRow {
  bool start_minimized;
  const char* bundle;
  bool update_window;
};

class SetupMatrix : public Setup, public ::testing::WithParamInterface<MatrixRow> {};

// Checks that an update window appears for the right starts and that "main" ends up visible in
// each of them, minimized or focused as the settings ask.
TEST_P(SetupMatrix, ChoosesTheUpdatePathAndTheVisibilityOfMain) {
#ifndef VELMOR_TEST_SWITCHES
  // GTEST_SKIP returns from the test body, so without the switches nothing below it runs.
  GTEST_SKIP() << "the bundle type can be chosen only in a build with the test switches";
#endif
  const MatrixRow row = GetParam();
  ::setenv("VELMOR_TEST_BUNDLE_TYPE", row.bundle, 1);
  // Written before build(), because the start-up reads the preference. The rows without it start
  // with no settings file.
  if (row.start_minimized) spit(settings_file(), R"({"start_minimized": true})");
  // The count belongs to the whole process and earlier tests may have raised it, so the test
  // compares the difference and not the value.
  const auto updaters_before = background_updaters_started();
  std::optional<int> update_window_created;
  auto [out, err] = captured([&] {
    build();
    // Looked up before pumping, because the window is expected to be closed again once the launch
    // check is over. The same pointer is then used to see that it did close.
    FakeWindow* updater = shell().window("updater");
    update_window_created = updater != nullptr;
    pump_until_idle();
    if (updater) {
      EXPECT_TRUE(updater->closed());  // the launch check has ended
    }
  });
  EXPECT_EQ(*update_window_created, row.update_window);
  FakeWindow* main = shell().window("main");
  EXPECT_TRUE(main->is_visible());
  // A minimized start still counts as visible; what differs is that "main" is minimized and does
  // not take the focus.
  EXPECT_EQ(main->is_minimized(), row.start_minimized);
  EXPECT_EQ(main->focused(), !row.start_minimized);
  EXPECT_EQ(has(out, "[Desktop] Started minimized"), row.start_minimized);
  // The background updater starts exactly once in each row, whether or not an update window was
  // opened.
  EXPECT_EQ(background_updaters_started(), updaters_before + 1);
  EXPECT_EQ(err, "");
}

// An unminimized "appimage" start is the one row that expects the update window. The row {true,
// "appimage", false} shows that a minimized start suppresses it even for that bundle.
INSTANTIATE_TEST_SUITE_P(Rows, SetupMatrix,
                         ::testing::Values(MatrixRow{false, "appimage", true}, MatrixRow{false, "deb", false},
                                           MatrixRow{false, "", false}, MatrixRow{true, "appimage", false},
                                           MatrixRow{true, "rpm", false}),
                         [](const auto& info) {
                           // Builds the test's name from the row: {true, "rpm", false} becomes
                           // "minimized_rpm".
                           return std::string(info.param.start_minimized ? "minimized_" : "normal_") +
                                  (*info.param.bundle ? info.param.bundle : "unknown");
                         });

TEST_F(Setup, AnUpdateWindowThatCannotOpenStillShowsMain) {
#ifndef VELMOR_TEST_SWITCHES
  GTEST_SKIP() << "the bundle type can be chosen only in a build with the test switches";
#endif
  ::setenv("VELMOR_TEST_BUNDLE_TYPE", "appimage", 1);
  const auto updaters_before = background_updaters_started();
  auto [out, err] = captured([&] {
    build(false);
    // Switched on between build(false) and ready(), so that "main" already exists and the update
    // window is the one that fails.
    shell().fail_window_creation(true);
    shell().ready();
  });
  EXPECT_TRUE(has(err, "[Updater] Could not open the update window: ")) << err;
  EXPECT_TRUE(shell().window("main")->focused());
  // The failed window does not cost the run its background updater.
  EXPECT_EQ(background_updaters_started(), updaters_before + 1);
}

TEST_F(Setup, WithoutMainTheSetupFails) {
  // Works on a copy of the context, so that clearing its window list leaves the generated one as
  // it was. The application is then assembled by hand, because build() would use the full context.
  auto context = std::make_shared<Context>(*generated_context(fixture_assets()));
  context->config.windows.clear();
  backend_ = std::make_unique<FakeBackend>(data_, std::vector<Monitor>{});
  app_ = assemble_app().build(*backend_, context);
  std::optional<std::string> result;
  // Calls setup_app() directly to get at its return value: a failure comes back as text, and an
  // empty optional would mean success. The log line is a separate message with its own wording.
  auto [out, err] = captured([&] { result = setup_app(shell()); });
  EXPECT_EQ(result, std::optional<std::string>("the window \"main\" does not exist"));
  EXPECT_EQ(err, "[Setup] Failed to get main window for styling.\n");
}

TEST_F(Setup, AnUnreachableWebviewIsLoggedAndTheSetupGoesOn) {
  auto [out, err] = captured([&] {
    build(false);
    // Has to precede ready(), where the permission handler is attached to the web view.
    shell().set_webviews_reachable(false);
    shell().ready();
  });
  // The whole error stream is compared, so this failure must be logged once and must bring no
  // other error with it.
  EXPECT_EQ(err,
            "[Windows] Could not reach the WebView2 webview to fix microphone permission: the web view is not "
            "reachable\n");
  EXPECT_TRUE(shell().window("main")->focused());
}

// A request is granted when both the kind and the origin fit. Path and query do not matter, so
// origin + "/index.html" and origin + "?x" pass.
TEST_F(Setup, CapturePermissionsAreGrantedToTheApplicationsOriginsOnly) {
  auto [out, err] = captured([&] { build(); });
  EXPECT_TRUE(has(out, "[Windows] Granting WebView2 capture-device permission requests for the app's origins\n"));
  FakeWebview& webview = shell().window("main")->webview();
  const std::string origin(kAssetOrigin);
  EXPECT_TRUE(webview.request(PermissionKind::Microphone, origin));
  EXPECT_TRUE(webview.request(PermissionKind::Camera, origin + "/index.html"));
  EXPECT_TRUE(webview.request(PermissionKind::Microphone, origin + "?x"));
  // This address begins with the same characters as the origin but names another host, so a plain
  // prefix comparison would wrongly grant it.
  EXPECT_FALSE(webview.request(PermissionKind::Microphone, origin + ".example"));
  EXPECT_FALSE(webview.request(PermissionKind::Microphone, "https://example.com"));
  // The right origin is not enough: kinds other than microphone and camera are refused.
  EXPECT_FALSE(webview.request(PermissionKind::Other, origin));
#ifdef VELMOR_TEST_SWITCHES
  // The loopback address is accepted in builds with the test switches, hence the condition around
  // this line.
  EXPECT_TRUE(webview.request(PermissionKind::Microphone, "http://127.0.0.1:4500/"));
#endif
}

// A saved close-to-tray with no tray to be had must not end every start.
TEST_F(Setup, CloseToTrayWithoutATrayRunsWithItOffAndKeepsTheFile) {
  // Kept as a string so that the file can be compared byte for byte after the run.
  const std::string saved = "{\n  \"close_to_tray\": true,\n  \"start_minimized\": false\n}";
  spit(settings_file(), saved);
  auto [out, err] = captured([&] {
    build(false);
    shell().set_tray_available(false);
    shell().ready();
  });
  EXPECT_TRUE(has(out, "[Desktop] Loaded settings: close_to_tray=true, start_minimized=false\n"));
  EXPECT_TRUE(has(err, "[Desktop] Couldn't create the tray icon: no system tray is available")) << err;
  // The flag is off in memory although the file says true. The saved wish is left alone, so a
  // later start that finds a tray can follow it.
  EXPECT_EQ(call("get_close_to_tray").body, "false");
  EXPECT_TRUE(shell().window("main")->is_visible());
  EXPECT_EQ(slurp(settings_file()), saved);
  // Closing "main" now ends the program instead of hiding it.
  shell().request_close("main");
  // pump() returns the exit code here; while the program goes on running it returns nullopt.
  EXPECT_EQ(shell().pump(), 0);
}

// Follows one window through the tray: closing hides it, a click or the "show" entry brings it
// back, and "quit" ends the program. The handlers in the tray's spec are called directly, as the
// desktop would call them.
TEST_F(Setup, CloseToTrayHidesMainAndTheTrayBringsItBack) {
  spit(settings_file(), R"({"close_to_tray": true})");
  auto [out, err] = captured([&] { build(); });
  EXPECT_TRUE(has(out, "[Desktop] Tray icon created (close_to_tray is enabled)\n"));
  // An assertion and not an expectation, because the next line dereferences the optional.
  ASSERT_TRUE(shell().tray().has_value());
  const TraySpec& tray = *shell().tray();
  EXPECT_EQ(tray.tooltip, "Velmor");
  ASSERT_EQ(tray.menu.size(), 2u);
  EXPECT_EQ(tray.menu[0].id, "show");
  EXPECT_EQ(tray.menu[0].text, "Show Velmor");
  EXPECT_EQ(tray.menu[1].id, "quit");
  EXPECT_EQ(tray.menu[1].text, "Quit");

  FakeWindow* main = shell().window("main");
  auto [close_out, close_err] = captured([&] { shell().request_close("main"); });
  EXPECT_FALSE(main->is_visible());
  EXPECT_FALSE(main->closed());
  EXPECT_EQ(close_out, "[Desktop] Window hidden to tray instead of closing\n");
  EXPECT_TRUE(std::filesystem::exists(data_ / kWindowStateFile));  // saved before hiding
  EXPECT_EQ(shell().pump(), std::nullopt);

  // Only a released left click shows the window.
  tray.on_icon_event({TrayEventKind::Click, TrayButton::Right, true});
  // A double click is ignored even with the left button, just like the right click before it.
  tray.on_icon_event({TrayEventKind::DoubleClick, TrayButton::Left, true});
  EXPECT_FALSE(main->is_visible());
  // The window is now both hidden and minimized, so the click has to undo both states.
  main->minimize();
  tray.on_icon_event({TrayEventKind::Click, TrayButton::Left, true});
  EXPECT_TRUE(main->is_visible());
  EXPECT_FALSE(main->is_minimized());

  main->hide();
  tray.on_menu("show");
  EXPECT_TRUE(main->is_visible());

  tray.on_menu("quit");
  // "quit" clears the flag in memory, where it would otherwise turn a close into hiding. The file
  // still says true, so the preference holds for the next start.
  EXPECT_EQ(call("get_close_to_tray").body, "false");
  EXPECT_EQ(shell().pump(), 0);
  EXPECT_EQ(slurp(settings_file()), R"({"close_to_tray": true})");  // not rewritten
}

TEST_F(Setup, TheTitleBarCloseNeverHidesMainWithoutATray) {
  auto [out, err] = captured([&] {
    build(false);
    shell().set_tray_available(false);
    shell().ready();
  });
  // Sets the flag directly, because the command would also try to build a tray and save the file.
  close_to_tray.store(true);  // as if switched on while a tray was there
  RecordedAnswer answer;
  // The close request tries to build the missing tray. When that fails it exits instead of hiding
  // "main", which would leave the user no way to reach the window.
  std::tie(out, err) = captured([&] { answer = call("handle_close_request"); });
  EXPECT_EQ(answer.body, "null");
  EXPECT_TRUE(has(err, "[Desktop] Tray create-on-close failed: no system tray is available — closing normally"));
  EXPECT_TRUE(has(out, "[Desktop] Custom close → exiting app"));
  EXPECT_EQ(shell().exit_code(), 0);
}

// The same command is sent twice with the flag on and then off. Its answer is "null" both times,
// so the outcome shows in the log, the window and the exit code.
TEST_F(Setup, TheTitleBarCloseHidesToTheTrayOrExits) {
  build();
  EXPECT_EQ(call("set_close_to_tray", {{"enabled", true}}).body, "null");
  auto [out, err] = captured([&] { EXPECT_EQ(call("handle_close_request").body, "null"); });
  EXPECT_EQ(out, "[Desktop] Custom close → hidden to tray\n");
  EXPECT_FALSE(shell().window("main")->is_visible());
  // No exit code yet: hiding must leave the program running.
  EXPECT_EQ(shell().exit_code(), std::nullopt);

  EXPECT_EQ(call("set_close_to_tray", {{"enabled", false}}).body, "null");
  std::tie(out, err) = captured([&] { EXPECT_EQ(call("handle_close_request").body, "null"); });
  EXPECT_EQ(out, "[Desktop] Custom close → exiting app\n");
  EXPECT_EQ(shell().exit_code(), 0);
}

TEST_F(Setup, SwitchingCloseToTrayOnBuildsOneTrayOrAnswersWhyNot) {
  build();
  auto [out, err] = captured([&] {
    EXPECT_EQ(call("set_close_to_tray", {{"enabled", true}}).body, "null");
    EXPECT_EQ(call("set_close_to_tray", {{"enabled", true}}).body, "null");
  });
  EXPECT_EQ(out,
            "[Desktop] Close to tray set to: true\n[Desktop] Tray icon ensured (close_to_tray enabled at runtime)\n"
            "[Desktop] Close to tray set to: true\n[Desktop] Tray icon ensured (close_to_tray enabled at runtime)\n");
  // The second call logs the same lines as the first but reuses the existing tray, so the desktop
  // does not show two icons.
  EXPECT_EQ(shell().trays_built(), 1);
}

// Unlike a start without a tray, which runs with the flag off, a failed switch at runtime answers
// with an error and still leaves the flag on, in memory and in the file.
TEST_F(Setup, SwitchingCloseToTrayOnWithoutATrayKeepsItOnAndSaved) {
  build(false);
  shell().set_tray_available(false);
  shell().ready();
  std::string err;
  std::tie(std::ignore, err) = captured([&] {
    RecordedAnswer answer = call("set_close_to_tray", {{"enabled", true}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "Couldn't create the tray icon: no system tray is available");
  });
  EXPECT_EQ(err, "[Desktop] Failed to create tray icon on enable: no system tray is available\n");
  EXPECT_EQ(call("get_close_to_tray").body, "true");
  EXPECT_EQ(slurp(settings_file()), "{\n  \"close_to_tray\": true,\n  \"start_minimized\": false\n}");
}

// The content found at the settings path, and the two preferences and the log line expected from
// it.
struct SettingsCase {
  const char* name;
  std::optional<std::string> content;  // nothing: no file
  bool close_to_tray;
  bool start_minimized;
  // Whether the "Loaded settings" line is expected. Text that parses as JSON is logged even when
  // it is no object; text that does not parse is not.
  bool logged;
  bool fifo = false;  // a FIFO in place of the file, which no one ever writes to
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsFile : public Setup, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFile, IsReadSilentlyAndSafely) {
  const SettingsCase& c = GetParam();
  if (c.content) spit(settings_file(), *c.content);
  // Opening a FIFO for reading normally waits for a writer. With none coming, a plain read would
  // hang the start-up and this test.
  if (c.fifo) ASSERT_EQ(::mkfifo(settings_file().c_str(), 0600), 0);
  auto [out, err] = captured([&] { build(); });
  EXPECT_EQ(has(err, "is not a regular file; it is treated as absent"), c.fifo) << err;
  EXPECT_EQ(call("get_close_to_tray").body, c.close_to_tray ? "true" : "false");
  EXPECT_EQ(call("get_start_minimized").body, c.start_minimized ? "true" : "false");
  EXPECT_EQ(has(out, "[Desktop] Loaded settings:"), c.logged) << out;
  // The notice about the FIFO goes to the same stream but does not carry this tag, so the check
  // holds for that row too.
  EXPECT_FALSE(has(err, "[Desktop]")) << err;
  // Saving over it answers as usual and never leaves a half-written file.
  EXPECT_EQ(call("set_start_minimized", {{"enabled", true}}).body, "null");
  // In the "fifo" row this also needs the save to have put a regular file in the FIFO's place,
  // since reading the FIFO would wait.
  EXPECT_EQ(Json::parse(slurp(settings_file()))["start_minimized"], true);
  for (const auto& entry : std::filesystem::directory_iterator(data_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// Members are judged one by one: in "text_member" the string "yes" is no boolean and falls back to
// false, while start_minimized keeps its true. The number 1 is not taken as true either.
// "truncated" is rejected as a whole, although its first member is complete.
INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsFile,
    ::testing::Values(
        SettingsCase{"missing", std::nullopt, false, false, false},
        SettingsCase{"text_member", R"({"close_to_tray": "yes", "start_minimized": true})", false, true, true},
        SettingsCase{"number_member", R"({"close_to_tray": 1})", false, false, true},
        SettingsCase{"only_start_minimized", R"({"start_minimized": true, "other": [1]})", false, true, true},
        SettingsCase{"truncated", R"({"close_to_tray": true, "start_mini)", false, false, false},
        SettingsCase{"empty", "", false, false, false},
        SettingsCase{"not_an_object", "[true, true]", false, false, true},
        SettingsCase{"fifo", std::nullopt, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Setup, TheSettingsFileIsWrittenInItsExactForm) {
  build();
  call("set_close_to_tray", {{"enabled", false}});
  call("set_start_minimized", {{"enabled", true}});
  // Each command writes both members, so the second save keeps what the first one set. The form is
  // two spaces of indentation and no newline at the end.
  EXPECT_EQ(slurp(settings_file()), "{\n  \"close_to_tray\": false,\n  \"start_minimized\": true\n}");
}

// Interrupted writes of earlier runs left temporaries beside the host's own
// files; the start removes exactly those.
TEST_F(Setup, TheStartRemovesStaleTemporariesOfItsOwnFilesOnly) {
  // The pattern is one of the host's file names, then ".tmp-", a number, "-" and a number, as in
  // "…json.tmp-17-12".
  const std::vector<std::string> stale = {"desktop_settings.json.tmp-4242-0", "desktop_settings.json.tmp-17-12",
                                          ".window-state.json.tmp-99-3"};
  // Each name breaks the pattern at one point: no number, a missing second number, a foreign file
  // name, another suffix, and an extra letter in front, which a search inside the name would miss.
  const std::vector<std::string> kept = {"desktop_settings.json.tmp-x", "desktop_settings.json.tmp-1-",
                                         "other.json.tmp-1-2", "desktop_settings.json.bak",
                                         "xdesktop_settings.json.tmp-1-2"};
  for (const auto& name : stale) spit(data_ / name, "{}");
  for (const auto& name : kept) spit(data_ / name, "{}");
  std::filesystem::create_directories(data_ / "desktop_settings.json.tmp-5-5");  // not a file of ours
  spit(root_ / "desktop_settings.json.tmp-7-7", "{}");                           // not our folder
  auto [out, err] = captured([&] { build(); });
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(data_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(data_ / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(data_ / "desktop_settings.json.tmp-5-5"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "desktop_settings.json.tmp-7-7"));
  EXPECT_TRUE(has(out, "left by an interrupted write")) << out;
}

// The directory is read as if there were no file, and saving cannot replace it. The command still
// answers "null" without an error in the log, and the new value lasts as long as the process.
TEST_F(Setup, ADirectoryInPlaceOfTheSettingsFileChangesNothing) {
  std::filesystem::create_directories(settings_file());
  auto [out, err] = captured([&] {
    build();
    EXPECT_EQ(call("set_start_minimized", {{"enabled", true}}).body, "null");
  });
  EXPECT_TRUE(std::filesystem::is_directory(settings_file()));
  EXPECT_FALSE(has(out, "[Desktop] Loaded settings:"));
  EXPECT_EQ(err, "");
  EXPECT_EQ(call("get_start_minimized").body, "true");  // for this run
}

// Second launches and deep links.

class SecondInstance : public Setup {};

TEST_F(SecondInstance, AcceptedLinksAreAnnouncedAndMainIsShownButNotUnminimised) {
  build();
  FakeWindow* main = shell().window("main");
  // Minimized and hidden, so that the test can tell showing from restoring: the hand-over must
  // undo the second and leave the first.
  main->minimize();
  main->hide();
  auto [out, err] = captured([&] {
    shell().hand_over({{"/usr/bin/velmor", "VELMOR://dm/42"}, "/home"});
    shell().pump();
  });
  ASSERT_EQ(shell().events().size(), 1u);
  EXPECT_EQ(shell().events()[0].target, std::nullopt);  // every window
  EXPECT_EQ(shell().events()[0].event, "deep-link://new-url");
  // The announced link is the parsed form with its scheme in lower case, while the log line keeps
  // the argument as it was given.
  EXPECT_EQ(shell().events()[0].payload, Json::array({"velmor://dm/42"}));
  EXPECT_TRUE(main->is_visible());
  EXPECT_TRUE(main->focused());
  EXPECT_TRUE(main->is_minimized());
  EXPECT_EQ(out, "[Deep Link] Second-instance argv: [\"/usr/bin/velmor\", \"VELMOR://dm/42\"]\n");
  EXPECT_EQ(call("plugin:deep-link|get_current").body, R"(["velmor://dm/42"])");
}

TEST_F(SecondInstance, OtherArgumentListsOnlyShowMain) {
  build();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/usr/bin/velmor"},
           {"/usr/bin/velmor", "velmor://dm/42", "--extra"},
           {"/usr/bin/velmor", "https://example.com/dm/42"},
           {"/usr/bin/velmor", "velmor:"},
           {"/usr/bin/velmor", "velmor://@/"},
       }) {
    // Hidden again in each round; otherwise the check would pass on the state left by the round
    // before.
    shell().window("main")->hide();
    auto [out, err] = captured([&] {
      shell().hand_over({args, "/"});
      shell().pump();
    });
    EXPECT_TRUE(shell().window("main")->is_visible());
    EXPECT_TRUE(has(out, "[Deep Link] Second-instance argv: ")) << out;
  }
  // "velmor:" parses (an empty opaque path) and is a link of the scheme.
  ASSERT_EQ(shell().events().size(), 1u);
  EXPECT_EQ(shell().events()[0].payload, Json::array({"velmor:"}));
}

TEST_F(SecondInstance, TheLatestLinkReplacesTheCurrentOne) {
  build();
  EXPECT_EQ(call("plugin:deep-link|get_current").body, "null");
  // Both launches arrive before the pump, so the second link must win by order of arrival.
  shell().hand_over({{"velmor", "velmor://dm/1"}, "/"});
  shell().hand_over({{"velmor", "velmor://dm/2"}, "/"});
  shell().pump();
  EXPECT_EQ(call("plugin:deep-link|get_current").body, R"(["velmor://dm/2"])");
  // The same command sent from a foreign origin is refused, so an outside page cannot read the
  // link.
  EXPECT_EQ(call("plugin:deep-link|get_current", Json::object(), "main", "https://example.com").body,
            "Command plugin:deep-link|get_current not allowed by ACL");
}

TEST_F(SecondInstance, TheProgramsOwnLinkWaitsForThePages) {
  // Set before build(). There is no hand-over or pump here: a link in the program's own arguments
  // can be asked for as soon as the start is done.
  set_process_arguments({"/usr/bin/velmor", "velmor://channels/7/9"});
  build();
  EXPECT_EQ(call("plugin:deep-link|get_current").body, R"(["velmor://channels/7/9"])");
}

// Quotes and backslashes gain a backslash, a newline becomes the two characters \n and the byte 1
// becomes \x01, so an argument cannot break the log line.
TEST(ArgumentList, IsWrittenWithEscapes) {
  EXPECT_EQ(format_argument_list({"a\"b\\c", "d\ne\x01", ""}), R"(["a\"b\\c", "d\ne\x01", ""])");
  EXPECT_EQ(format_argument_list({}), "[]");
}

}  // namespace
