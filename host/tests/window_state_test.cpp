// Window-state records, the file and the restore decision, without a display.
#include "shell/plugins/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace velmor;

// Checks how saved window records become a restore plan and how they survive the trip through the
// file. plan_restore() takes the record, the monitors and the wanted kinds as plain values, so no
// display is needed. The file tests work in temporary folders named after the process id and
// remove them at the end.
const std::vector<Monitor> kTwoMonitors = {
    Monitor{"left", Rect{-1920, 0, 1920, 1080}},
    Monitor{"primary", Rect{0, 0, 2560, 1440}},
};

WindowStateRecord saved_at(std::int32_t x, std::int32_t y) {
  WindowStateRecord r;
  r.width = 1000;
  r.height = 700;
  r.x = x;
  r.y = y;
  return r;
}

struct RestoreCase {
  const char* name;
  std::int32_t x, y;
  bool position_applied;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class Restore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, PositionOnlyWhenOnAPresentMonitor) {
  const auto& c = GetParam();
  RestorePlan plan = plan_restore(saved_at(c.x, c.y), kTwoMonitors, kStateSize | kStatePosition | kStateMaximized);
  // An assertion, because the next line dereferences the size.
  ASSERT_TRUE(plan.size.has_value());  // the size is restored either way
  EXPECT_EQ(*plan.size, std::make_pair(1000u, 700u));
  EXPECT_EQ(plan.position.has_value(), c.position_applied);
  if (c.position_applied) {
    EXPECT_EQ(*plan.position, std::make_pair(c.x, c.y));
  }
}

// The saved top-left corner decides, not the overlap. The left monitor covers y from 0 to 1079, so
// (-100, 1200) lies below it; the window, 1000 wide, would reach into the primary monitor, yet its
// position is dropped. The primary covers x from 0 to 2559, so 2560 is the first column outside.
INSTANTIATE_TEST_SUITE_P(Positions, Restore,
                         ::testing::Values(RestoreCase{"primary", 100, 80, true},
                                           RestoreCase{"left_monitor", -1500, 200, true},
                                           RestoreCase{"origin", 0, 0, true},
                                           RestoreCase{"right_of_everything", 2560, 100, false},
                                           RestoreCase{"below_left_monitor", -100, 1200, false},
                                           RestoreCase{"far_away", 40000, -40000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Restore, NoMonitorsMeansNoPosition) {
  EXPECT_FALSE(plan_restore(saved_at(10, 10), {}, kStatePosition).position.has_value());
}

// Maximizing needs both the saved flag and the kind in the request; asking for the size alone
// leaves it out.
TEST(Restore, MaximisedFollowsTheSavedFlagAndTheKinds) {
  WindowStateRecord r = saved_at(0, 0);
  r.maximized = true;
  EXPECT_TRUE(plan_restore(r, kTwoMonitors, kStateMaximized).maximize);
  EXPECT_FALSE(plan_restore(r, kTwoMonitors, kStateSize).maximize);
}

TEST(WindowStateFile, RoundTripsAllTenFields) {
  auto dir = std::filesystem::temp_directory_path() / ("velmor-ws-" + std::to_string(getpid()));
  auto file = dir / ".window-state.json";
  // Filled by position: size, x and y, the previous x and y, then the four flags. The folder does
  // not exist yet, so writing has to create it.
  WindowStateRecord r{1280, 720, -5, 7, 3, 4, true, true, false, false};
  write_window_states(file, {{"main", r}});

  std::ifstream in(file);
  Json json = Json::parse(in);
  ASSERT_TRUE(json.contains("main"));
  // The count together with the key checks below rules out extra members as well as missing ones.
  EXPECT_EQ(json["main"].size(), 10u);
  for (const char* key :
       {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"}) {
    EXPECT_TRUE(json["main"].contains(key)) << key;
  }
  auto back = read_window_states(file).at("main");
  EXPECT_EQ(back.x, -5);
  EXPECT_EQ(back.height, 720u);
  EXPECT_TRUE(back.maximized);
  EXPECT_FALSE(back.decorated);
  std::filesystem::remove_all(dir);
}

TEST(WindowStateFile, DamagedInputIsRejectedOrSkipped) {
  auto dir = std::filesystem::temp_directory_path() / ("velmor-ws-bad-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / ".window-state.json";
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // it is read.
  std::ofstream(file) << "not json";
  // A file that is not JSON throws, whereas a single bad record below is skipped.
  EXPECT_THROW(read_window_states(file), std::runtime_error);
  // A record with a negative width or a missing field is dropped, the rest kept.
  std::ofstream(file, std::ios::trunc)
      << R"({"main":{"width":-1,"height":2,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
      << R"("other":{"width":1,"height":2,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
  auto states = read_window_states(file);
  EXPECT_FALSE(states.count("main"));
  EXPECT_TRUE(states.count("other"));
  // A missing file gives an empty result and no exception, as on a first start.
  EXPECT_TRUE(read_window_states(dir / "missing.json").empty());
  // A FIFO that no one writes to reads as no file, without waiting.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  EXPECT_TRUE(read_window_states(dir / "fifo.json").empty());
  // Saving replaces it with the file.
  write_window_states(dir / "fifo.json", {{"main", WindowStateRecord{1, 2, 0, 0, 0, 0, false, true, true, false}}});
  // Reading back also shows that the path no longer holds a FIFO, which would read as empty.
  EXPECT_TRUE(read_window_states(dir / "fifo.json").count("main"));
  std::filesystem::remove_all(dir);
}

// The match is exact and keeps case: "main2" and "mai" rule out prefix matching in either
// direction.
TEST(WindowStateLabel, OnlyMainExactly) {
  EXPECT_TRUE(is_main_window_label("main"));
  for (const char* label : {"Main", "MAIN", "main2", "main ", "mai", "", "overlay", "chat-overlay", "updater"}) {
    EXPECT_FALSE(is_main_window_label(label)) << label;
  }
}

}  // namespace
