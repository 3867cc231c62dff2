// The integrations file at start-up, and the install, uninstall, state and
// locate commands over a registry and a game folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "integrations/commands.h"
#include "integrations/records.h"
#include "integrations/registry.h"

namespace {

using namespace velmor;
namespace fs = std::filesystem;

// Runs the loading of the integrations file and the install, uninstall, snapshot and locate calls
// against a throwaway folder tree. The fixture builds a small game folder and an IntegrationsPlace
// whose registry, file path, locator and receiver hook lead back into the fixture. A test can
// therefore compare three results of one call: the registry in memory, the JSON file and the
// game's cfg folder. SetUp assigns a config in memory but writes no file, so a file found later
// comes from the code under test or from the test itself.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Makes the parent folders first because SetUp leaves the data folder out. The stream is a
// temporary, so the text is flushed and closed before the next statement reads the file.
void spit(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The place holds a pointer to registry_ and lambdas that capture this, so it must not be used
// beyond the life of the fixture.
class IntegrationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep parallel runs apart, and the removal that follows
    // clears leftovers of a run that ended before TearDown.
    root_ = fs::temp_directory_path() /
            ("velmor-integrations-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    file_ = root_ / "data" / "integrations.json";
    game_ = root_ / "steam" / "steamapps" / "common" / "Game";
    fs::create_directories(game_ / "game" / "cfg");
    place_.registry = &registry_;
    place_.config_file = file_;
    // Stands in for the Steam lookup: 730 leads to the game folder, and another id such as 440
    // counts as not installed.
    place_.locate = [this](std::string_view id) -> std::optional<fs::path> {
      if (id == "730") return game_;
      return std::nullopt;
    };
    // Counts the calls and starts nothing, so a test can tell a refused install (0) from a
    // completed one (1).
    place_.ensure_receiver = [this] { ++receiver_starts_; };
    // A fixed port and token let a test compute the exact cfg text it expects.
    registry_.config = Config{38291, std::string(64, 'a'), {}};
  }
  void TearDown() override { fs::remove_all(root_); }

  // Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
  // parse the caller goes on with a default Config, and the message shows the file's text.
  Config on_disk() {
    auto read = parse_integrations_config(slurp(file_));
    EXPECT_TRUE(std::holds_alternative<Config>(read)) << slurp(file_);
    return std::holds_alternative<Config>(read) ? std::get<Config>(read) : Config{};
  }

  // Passes every install check against the fixture's folders, so a test has to spoil just the
  // field it is about.
  InstallGsiRequest request(std::string id = "cs2") {
    return InstallGsiRequest{id, "730", "game/cfg", {"map", "round"}, 0.5f, 0.0f, 30.0f, 5.0f};
  }

  fs::path root_, file_, game_;
  IntegrationRegistry registry_;
  IntegrationsPlace place_;
  int receiver_starts_ = 0;
};

// ---- Loading at start-up ----

TEST_F(IntegrationsTest, FirstStartCreatesAPrivateFile) {
  // The result says whether the receiver is needed, which a config without installed entries
  // doesn't call for.
  EXPECT_FALSE(load_integrations(registry_, file_));
  const Config config = on_disk();
  EXPECT_EQ(config.port, 38291);
  EXPECT_EQ(config.token.size(), 64u);
  EXPECT_TRUE(config.installed.empty());
  // The file and the registry must hold the same token, which the length check alone wouldn't
  // show.
  EXPECT_EQ(config, registry_.config);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The mask drops the file type bits. The file holds the token, so group and others get no
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IntegrationsTest, LoadingMendsPortAndShortTokensOnly) {
  struct Case {
    std::string name, text;
    bool rewritten;
    std::uint16_t port;
    std::optional<std::string> token;  // nothing: a new one
  };
  // 31 and 32 lie on either side of the shortest accepted length. The letters differ from SetUp's
  // token, so a token left in memory can't pass for one read from the file.
  const std::string t31(31, 'b'), t32(32, 'c'), t64(64, 'd');
  // A bad port or a short token is replaced alone, while a missing token or broken JSON replaces
  // the whole config: no_token says port 4000 but ends with 38291. The spaces after token_32 would
  // be lost in a rewrite.
  const Case cases[] = {
      {"port_zero", R"({"port":0,"token":")" + t64 + "\"}", true, 38291, t64},
      {"token_31", R"({"port":4000,"token":")" + t31 + "\"}", true, 4000, std::nullopt},
      {"token_32", R"({"port":4000,"token":")" + t32 + "\"}  ", false, 4000, t32},
      {"no_token", R"({"port":4000,"installed":{}})", true, 38291, std::nullopt},
      {"not_json", "{port: 1}", true, 38291, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry carries over from the case before, so loading must set the port and token
    // afresh.
    spit(file_, c.text);
    EXPECT_FALSE(load_integrations(registry_, file_));
    EXPECT_EQ(registry_.config.port, c.port);
    if (c.token) {
      EXPECT_EQ(registry_.config.token, *c.token);
    } else {
      EXPECT_EQ(registry_.config.token.size(), 64u);
    }
    if (c.rewritten) {
      EXPECT_EQ(on_disk(), registry_.config);
    } else {
      // Compares raw bytes, since a parsed comparison would also pass after a needless rewrite.
      EXPECT_EQ(slurp(file_), c.text);
    }
  }
}

TEST_F(IntegrationsTest, InstalledEntriesAskForTheReceiverAndAnInvalidFileDropsThem) {
  // Both files carry this same entry, so the missing token alone makes the second one invalid.
  const std::string entry =
      R"("installed":{"cs2":{"steamAppId":"730","cfgPath":"/g/x.cfg","spec":{"blocks":["map"],"throttle":0.5,"buffer":0,"heartbeat":30,"timeout":5}}})";
  spit(file_, R"({"port":4000,"token":")" + std::string(40, 'e') + "\"," + entry + "}");
  EXPECT_TRUE(load_integrations(registry_, file_));
  EXPECT_EQ(registry_.config.installed.size(), 1u);

  spit(file_, R"({"port":4000,)" + entry + "}");  // no token: the whole file is invalid
  EXPECT_FALSE(load_integrations(registry_, file_));
  // The first load left an entry in memory; the replacement config must not be merged with it.
  EXPECT_TRUE(registry_.config.installed.empty());
  EXPECT_TRUE(on_disk().installed.empty());
}

// ---- Commands ----

TEST_F(IntegrationsTest, InstallChecksInOrderAndChangesNothingOnRefusal) {
  struct Case {
    std::string name;
    std::function<void(InstallGsiRequest&)> change;
    std::string error;
  };
  // Each case but id_first_checked spoils one field. That one spoils the id and the app id
  // together and expects the id's error, which fixes their order. The last two pass the format
  // checks and fail on the lookup and on the missing folder.
  const Case cases[] = {
      {"id_leading_hyphen", [](auto& r) { r.integrationId = "-cs"; }, "Invalid integration id."},
      {"id_upper_case", [](auto& r) { r.integrationId = "Cs2"; }, "Invalid integration id."},
      {"id_33", [](auto& r) { r.integrationId = std::string(33, 'a'); }, "Invalid integration id."},
      {"id_first_checked",
       [](auto& r) {
         r.integrationId = "";
         r.steamAppId = "x";
       },
       "Invalid integration id."},
      {"app_empty", [](auto& r) { r.steamAppId = ""; }, "Invalid Steam app id."},
      {"app_13_digits", [](auto& r) { r.steamAppId = "1234567890123"; }, "Invalid Steam app id."},
      {"app_letter", [](auto& r) { r.steamAppId = "73o"; }, "Invalid Steam app id."},
      {"dir_parent", [](auto& r) { r.cfgDir = "game/../cfg"; }, "Invalid config folder."},
      {"dir_drive", [](auto& r) { r.cfgDir = "C:\\game\\cfg"; }, "Invalid config folder."},
      {"dir_leading_slash", [](auto& r) { r.cfgDir = "/game/cfg"; }, "Invalid config folder."},
      {"dir_leading_backslash", [](auto& r) { r.cfgDir = "\\game"; }, "Invalid config folder."},
      {"dir_leading_dot", [](auto& r) { r.cfgDir = "./game/cfg"; }, "Invalid config folder."},
      {"dir_empty", [](auto& r) { r.cfgDir = ""; }, "Invalid config folder."},
      {"blocks_empty", [](auto& r) { r.blocks = {}; }, "Invalid data blocks."},
      {"blocks_17", [](auto& r) { r.blocks = std::vector<std::string>(17, "map"); }, "Invalid data blocks."},
      {"blocks_upper", [](auto& r) { r.blocks = {"Map"}; }, "Invalid data blocks."},
      {"not_on_steam", [](auto& r) { r.steamAppId = "440"; },
       "The game isn't installed through Steam on this computer."},
      {"no_cfg_folder", [](auto& r) { r.cfgDir = "game/missing"; },
       "The game's config folder wasn't found. Try verifying the game files in Steam."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = request();
    c.change(r);
    auto result = install_gsi(place_, r);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
  // Checked once after the loop, so a trace left by any one of the refusals fails here: an entry,
  // a saved file, a receiver start or a file in the cfg folder.
  EXPECT_TRUE(registry_.config.installed.empty());
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(receiver_starts_, 0);
  EXPECT_TRUE(fs::is_empty(game_ / "game" / "cfg"));
}

TEST_F(IntegrationsTest, InstallWritesClampedSettingsRemembersAndSaves) {
  auto r = request("a-1_");
  // With the escapes read, this is game\\.\cfg/ and must come down to game/cfg. A dot part is
  // refused at the start of the path but dropped inside it.
  r.cfgDir = "game\\\\.\\cfg/";  // backslashes, a doubled separator and an inner "." part
  // Settings out of range are clamped, not refused: throttle 0.01 becomes 0.1, heartbeat 600
  // becomes 120, buffer -1 becomes 0 and timeout 11 becomes 10.
  r.throttle = 0.01f;
  r.heartbeat = 600;
  r.buffer = -1;
  r.timeout = 11;
  auto result = install_gsi(place_, r);
  // The streamed std::get runs only when the assertion fails, when the variant does hold the error
  // text.
  ASSERT_TRUE(std::holds_alternative<InstallGsiResult>(result)) << std::get<std::string>(result);
  const fs::path cfg = game_ / "game" / "cfg" / "gamestate_integration_velmor_a-1_.cfg";
  EXPECT_EQ(std::get<InstallGsiResult>(result).cfgPath, cfg.string());
  EXPECT_EQ(std::get<InstallGsiResult>(result).port, 38291);
  const GsiSpec clamped{{"map", "round"}, 0.1f, 0.0f, 120.0f, 10.0f};
  EXPECT_EQ(slurp(cfg), gsi_config_text("a-1_", 38291, std::string(64, 'a'), clamped));
  struct stat st {};
  ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The entry keeps the clamped settings, not the requested ones, and the full path of the cfg
  // file.
  EXPECT_EQ(registry_.config.installed.at("a-1_"), (Installed{"730", cfg.string(), clamped}));
  EXPECT_EQ(on_disk(), registry_.config);
  EXPECT_EQ(receiver_starts_, 1);

  // Again, after the port moved: the entry and the file are replaced.
  registry_.config.port = 40000;
  // 2 is within the range, so it reaches the file unclamped, written as 2.0.
  r.throttle = 2;
  result = install_gsi(place_, r);
  ASSERT_TRUE(std::holds_alternative<InstallGsiResult>(result));
  EXPECT_EQ(std::get<InstallGsiResult>(result).port, 40000);
  EXPECT_NE(slurp(cfg).find("127.0.0.1:40000/gsi/a-1_"), std::string::npos);
  EXPECT_NE(slurp(cfg).find("\"throttle\" \"2.0\""), std::string::npos);
  EXPECT_EQ(registry_.config.installed.size(), 1u);
}

TEST_F(IntegrationsTest, AFailedWriteLeavesNoEntry) {
  fs::create_directories(game_ / "game" / "cfg" / "gamestate_integration_velmor_cs2.cfg");  // a folder in the way
  auto result = install_gsi(place_, request());
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  // rfind from position 0 can match only at the very start, so this tests the prefix. The next
  // check wants a reason after it.
  EXPECT_EQ(std::get<std::string>(result).rfind("Couldn't write to the game's folder: ", 0), 0u)
      << std::get<std::string>(result);
  EXPECT_GT(std::get<std::string>(result).size(), std::string("Couldn't write to the game's folder: ").size());
  EXPECT_TRUE(registry_.config.installed.empty());
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(IntegrationsTest, UninstallDeletesOnlyItsOwnFileAndAlwaysSaves) {
  // A text is an error and nullopt is success, so removing an unknown but well-formed id succeeds.
  EXPECT_EQ(uninstall_gsi(place_, "Bad"), std::optional<std::string>("Invalid integration id."));
  EXPECT_EQ(uninstall_gsi(place_, "ghost"), std::nullopt);
  EXPECT_TRUE(fs::exists(file_));  // saved although nothing was removed

  ASSERT_TRUE(std::holds_alternative<InstallGsiResult>(install_gsi(place_, request())));
  const fs::path cfg = game_ / "game" / "cfg" / "gamestate_integration_velmor_cs2.cfg";
  const fs::path other = root_ / "notes.txt";
  spit(other, "mine");
  // Planted by hand with a path that install wouldn't produce. Uninstall must drop the entry and
  // leave the file it points to alone.
  registry_.config.installed["dota"] = Installed{"570", other.string(), GsiSpec{{"map"}, 1, 1, 30, 5}};

  EXPECT_EQ(uninstall_gsi(place_, "cs2"), std::nullopt);
  EXPECT_EQ(uninstall_gsi(place_, "dota"), std::nullopt);
  EXPECT_FALSE(fs::exists(cfg));
  EXPECT_EQ(slurp(other), "mine");
  EXPECT_TRUE(registry_.config.installed.empty());
  EXPECT_TRUE(on_disk().installed.empty());
}

TEST_F(IntegrationsTest, StateReportsPresenceAtTheTimeOfTheCall) {
  // The exact text fixes the key names and their order; receiverRunning is the argument passed in.
  EXPECT_EQ(write_snapshot(integrations_snapshot(registry_, false)),
            R"({"port":38291,"receiverRunning":false,"installed":{}})");
  // Installs b before a, so that a coming first at the end shows order by id, not by time of
  // install.
  ASSERT_TRUE(std::holds_alternative<InstallGsiResult>(install_gsi(place_, request("b"))));
  ASSERT_TRUE(std::holds_alternative<InstallGsiResult>(install_gsi(place_, request("a"))));
  auto snapshot = integrations_snapshot(registry_, true);
  EXPECT_TRUE(snapshot.installed.at("a").cfgPresent);
  fs::remove(snapshot.installed.at("a").cfgPath);
  fs::remove(snapshot.installed.at("b").cfgPath);
  fs::create_directories(snapshot.installed.at("b").cfgPath);  // now a folder
  // A snapshot is fixed once taken, so the changes on disk show only in a new one. A folder at the
  // path doesn't count as the file.
  snapshot = integrations_snapshot(registry_, true);
  EXPECT_FALSE(snapshot.installed.at("a").cfgPresent);
  EXPECT_FALSE(snapshot.installed.at("b").cfgPresent);
  EXPECT_EQ(snapshot.installed.begin()->first, "a");
}

TEST_F(IntegrationsTest, LocateAnswersNothingForBadIds) {
  EXPECT_EQ(locate_game("730", place_.locate), game_.string());
  // An unknown id and a malformed one give the same empty answer, without the error texts that
  // install returns.
  EXPECT_EQ(locate_game("440", place_.locate), std::nullopt);
  EXPECT_EQ(locate_game("7a0", place_.locate), std::nullopt);
  EXPECT_EQ(locate_game("1234567890123", place_.locate), std::nullopt);
}

TEST_F(IntegrationsTest, ConcurrentInstallsAndUninstallsLeaveTheFinalRegistryOnDisk) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        // The thread number in the id keeps the threads off each other's entries; what they
        // compete for is the registry and the one file.
        const std::string id = "g" + std::to_string(t) + "-" + std::to_string(i % 5);
        if (i % 3 == 2) {
          uninstall_gsi(place_, id);
        } else {
          install_gsi(place_, request(id));
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  std::lock_guard lock(registry_.mutex);
  // If saves could land out of order, an older state would overwrite a newer one and the file
  // would differ from memory.
  EXPECT_EQ(on_disk(), registry_.config);
  // The last five steps of a thread (i from 20 to 24) uninstall 0 and 3 and install 1, 2 and 4, so
  // three entries per thread remain, 18 in all.
  EXPECT_FALSE(registry_.config.installed.empty());
}

}  // namespace
