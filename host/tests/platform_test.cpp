// The Linux layers behind the desktop preferences: launch at login through
// an XDG autostart entry, the microphone settings program, the frame colour
// whole-file writes and the look for a graphics device.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/files.h"
#include "app/paths.h"
#include "fake_app.h"
#include "platform/autostart_xdg.h"
#include "platform/frame_color.h"
#include "platform/graphics_device.h"

namespace {

using namespace velmor;
using velmor::testing::FakeAppTest;
using velmor::testing::slurp;
using velmor::testing::spit;

// Adds nothing to the shared fixture but a suite name. The tests take from it root_, a folder of
// their own, build() for the application and call() for invoking a command and getting its answer.
class Platform : public FakeAppTest {};

TEST_F(Platform, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  build();
  const auto entry = root_ / "config" / "autostart" / "com.velmor.app.desktop";
  // The answers are JSON text, so a boolean arrives as the string "false" and a command without a
  // result as "null".
  EXPECT_EQ(call("get_autostart_enabled").body, "false");
  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", true}}).body, "null");
  EXPECT_EQ(call("get_autostart_enabled").body, "true");
  const std::string text = slurp(entry);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
  // The surrounding line breaks make this match the whole Exec line, with the program's path in
  // quotes and nothing after it.
  EXPECT_NE(text.find("\nExec=\"" + program_path().string() + "\"\n"), std::string::npos) << text;
  // Switched off by the desktop's own settings.
  spit(entry, text + "Hidden=true\n");
  EXPECT_EQ(call("get_autostart_enabled").body, "false");
  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", false}}).body, "null");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(call("set_autostart_enabled", {{"enabled", false}}).body, "null");  // already off
}

TEST_F(Platform, LaunchAtLoginAnswersTheErrorsOfItsFolder) {
  build();
  // With a plain file in place of the folder, both the write and the query must fail. The query
  // must not pass this off as "false".
  spit(root_ / "config" / "autostart", "a file where the folder belongs");
  RecordedAnswer answer = call("set_autostart_enabled", {{"enabled", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.body.find("autostart"), std::string::npos) << answer.body;
  answer = call("get_autostart_enabled");
  EXPECT_FALSE(answer.ok);
}

TEST(DesktopExec, QuotesAndEscapesThePath) {
  EXPECT_EQ(desktop_exec_value("/opt/velmor/velmor"), "\"/opt/velmor/velmor\"");
  EXPECT_EQ(desktop_exec_value("/opt/a b/$x\"%`\\"), R"("/opt/a b/\\$x\\"%%\\`\\\\")");
  // A line break would end the Exec line early, so such a path gives no value at all.
  EXPECT_EQ(desktop_exec_value("/opt/a\nb"), std::nullopt);
}

TEST_F(Platform, MicrophoneSettingsOpenTheSettingsProgramWhenThereIsOne) {
  build();
  // PATH is narrowed to this folder, which holds no such program yet, so one installed on the
  // machine can't be found and started by the test.
  const auto bin = root_ / "bin";
  ::setenv("PATH", bin.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call("open_microphone_settings").body, "false");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Microphone] Failed to open settings: gnome-control-center: No such file or directory\n");

  // With PATH narrowed, the script has to name /bin/sh and /bin/mv in full; echo is built into the
  // shell.
  const auto marker = root_ / "opened";
  // Written whole, so that the file appears with its content.
  spit(bin / "gnome-control-center", "#!/bin/sh\necho \"$@\" > '" + marker.string() + ".tmp' && /bin/mv '" +
                                         marker.string() + ".tmp' '" + marker.string() + "'\n");
  ::chmod((bin / "gnome-control-center").c_str(), 0755);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call("open_microphone_settings").body, "true");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[Microphone] Opened the desktop's microphone privacy settings\n");
  // The command may answer before the program has finished, so the marker is polled for up to 500
  // × 10 ms, which is 5 seconds. If it never appears, the comparison below fails.
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(slurp(marker), "microphone\n");
}

// The answer is the whole expected body, "null" where the colour is accepted. The value is
// compared only for accepted colours.
struct ColorCase {
  const char* color;
  bool ok;
  std::string answer;  // the error text
  std::uint32_t value = 0;
};

TEST_F(Platform, FrameColourIsParsedExactlyAndRecordedForTheCallingWindow) {
  build();
  // The recorded value has red in the lowest byte: #112233 gives 0x332211. Any number of leading #
  // is dropped, spaces are not, and then six bytes must remain. "ü" takes two bytes in UTF-8, so
  // "#ü1234" passes the length and fails on its digits, as does "+12345", which must not be read
  // as a signed number.
  const ColorCase cases[] = {
      {"#112233", true, "null", 0x332211},
      {"aabbCC", true, "null", 0xccbbaa},
      {"###0a0B0c", true, "null", 0x0c0b0a},
      {"#12345", false, "expected #rrggbb, got #12345"},
      {"", false, "expected #rrggbb, got "},
      {" #112233", false, "expected #rrggbb, got  #112233"},
      {"#112233 ", false, "expected #rrggbb, got #112233 "},
      {"#11223g", false, "invalid digit found in string"},
      {"#ü1234", false, "invalid digit found in string"},
      {"+12345", false, "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    RecordedAnswer answer = call("set_window_frame_color", {{"color", c.color}});
    EXPECT_EQ(answer.ok, c.ok) << c.color;
    EXPECT_EQ(answer.body, c.answer) << c.color;
    if (c.ok) {
      EXPECT_EQ(recorded_border_color("main"), c.value) << c.color;
    }
  }
}

TEST_F(Platform, WholeFileWritesReplaceAtomically) {
  const auto file = root_ / "f.json";
  spit(file, "old");
  EXPECT_EQ(write_file_atomically(file, "new"), std::nullopt);
  EXPECT_EQ(slurp(file), "new");
  std::filesystem::create_directories(root_ / "dir");
  // A folder can't be replaced by a file, so this fails at the last step, when a temporary file
  // may already exist. The count below proves that it was removed.
  EXPECT_TRUE(write_file_atomically(root_ / "dir", "x").has_value());
  EXPECT_TRUE(write_file_atomically(root_ / "missing" / "f", "x").has_value());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_)) ++entries;
  EXPECT_EQ(entries, 3u);  // data, f.json, dir: no temporary file left behind
  // A failed read gives no value, which keeps it apart from an empty file.
  EXPECT_EQ(read_whole_file(root_ / "dir"), std::nullopt);
}

TEST_F(Platform, GraphicsDeviceIsADrmNodeOrTheProprietaryDriversNode) {
  struct Case {
    std::vector<std::string> files;
    bool expected;
  };
  const Case cases[] = {
      {{}, false},           {{"dri/by-path/pci-0000:00:02.0-card"}, false},  // a folder of links only
      {{"dri/card0"}, true}, {{"dri/renderD128"}, true},
      {{"nvidiactl"}, true}, {{"fb0", "null"}, false},
  };
  // Each case gets a numbered folder of its own, so that the nodes of one case can't satisfy the
  // next.
  int n = 0;
  for (const auto& c : cases) {
    const auto dev = root_ / ("dev" + std::to_string(n++));
    std::filesystem::create_directories(dev);
    for (const auto& file : c.files) {
      std::filesystem::create_directories((dev / file).parent_path());
      // Empty regular files are enough, since the look goes by the names of the nodes.
      spit(dev / file, "");
    }
    EXPECT_EQ(has_graphics_device(dev), c.expected) << (c.files.empty() ? "(empty)" : c.files.front());
  }
}

}  // namespace
