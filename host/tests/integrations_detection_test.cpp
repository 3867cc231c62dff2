// What the host detects and measures: the games catalogue and its strict
// reader, the name filters, the running-game scan over a made-up process
// list, process names from /proc's view, the playing track, the statistics
// sampler over a fake reader, and signed integration files.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>

#include "integrations/games.h"
#include "integrations/now_playing.h"
#include "integrations/signature.h"
#include "integrations/stats.h"
#include "integrations/system_info.h"

namespace {

using namespace velmor;

// ---- Catalogue ----

TEST(GamesCatalogue, TheEmbeddedDocumentReads) {
  auto db = parse_games_db(embedded_games_db_text());
  ASSERT_TRUE(db.has_value());
  EXPECT_GT(db->apps.size(), 30u);
  EXPECT_EQ(db->exe.count("win32"), 1u);
  EXPECT_EQ(db->exe.count("darwin"), 1u);
  EXPECT_EQ(db->exe.count("linux"), 1u);
  // Equal addresses show that both calls return the same object, so the catalogue is not rebuilt
  // for each caller.
  EXPECT_EQ(&games_db(), &games_db());
  EXPECT_EQ(games_db().apps.size(), db->apps.size());
}

TEST(GamesCatalogue, StrictReading) {
  // The accepted base document. It carries members the reader has to skip ("extra" in an app, "x"
  // at the top), a null `i`, and an escaped tab in `s` that must survive reading.
  const std::string ok =
      R"({"apps":{"1":{"n":"A","i":null,"c":"c","s":"5\t","extra":[1]}},"x":{},"exe":{"win32":{"a.exe":[["a.exe","1"]]}}})";
  auto db = parse_games_db(ok + " \r\n\t");
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(db->apps.at("1").s, std::optional<std::string>("5\t"));
  EXPECT_EQ(db->apps.at("1").i, std::nullopt);

  // A repeated key in a map replaces the earlier value whole: app "1" ends as "New" and the list
  // for "a" starts with "b". Fixed fields differ: a second "apps", or a second "n" in one app, is
  // refused below.
  auto repeated = parse_games_db(
      R"({"apps":{"1":{"n":"Old"},"1":{"n":"New"}},"exe":{"w":{"a":[["a","1"]],"a":[["b","1"]]},"w2":{},"w2":{"c":[]}}})");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->apps.at("1").n, "New");
  EXPECT_EQ(repeated->exe.at("w").at("a").at(0).first, "b");
  EXPECT_EQ(repeated->exe.at("w2").count("c"), 1u);

  // Each document breaks one rule, so a wrongly accepted one points at the check that was lost;
  // the streamed text names it.
  for (const std::string bad : {
           ok + "x",
           std::string(R"({"apps":{}})"),
           std::string(R"({"apps":{},"exe":{},"apps":{}})"),
           std::string(R"({"apps":{"1":{"i":"x"}},"exe":{}})"),
           std::string(R"({"apps":{"1":{"n":"A","n":"B"}},"exe":{}})"),
           std::string(R"({"apps":{"1":{"n":1}},"exe":{}})"),
           std::string(R"({"apps":{"1":{"n":"A","s":5}},"exe":{}})"),
           std::string(R"({"apps":{},"exe":{"w":{"a":[["a"]]}}})"),
           std::string(R"({"apps":{},"exe":{"w":{"a":[["a","1","2"]]}}})"),
           std::string(R"({"apps":{},"exe":{"w":{"a":[["a",1]]}}})"),
           std::string(R"({"apps":{},"exe":{"w":{"a":["a"]}}})"),
           std::string(R"({"apps":[],"exe":{}})"),
           std::string(R"([])"),
       }) {
    EXPECT_FALSE(parse_games_db(bad).has_value()) << bad;
  }
}

// ---- Filters ----

TEST(NameFilters, InstallersAndNormalisedNames) {
  // Names come without ".exe" and in lower case: "VCREDIST_x64" is refused below, so a caller has
  // to lower the case first. A known part may sit inside a longer name, as in "mycrashsender", yet
  // "oalinstaller" does not pass for "oalinst".
  for (const char* yes : {"vcredist_x64", "vc_redist.x86", "unitycrashhandler64", "ue4prereqsetup_x64", "oalinst",
                          "mycrashsender", "start_protected_game", "dotnetfx35"}) {
    EXPECT_TRUE(is_installer_exe_name(yes)) << yes;
  }
  for (const char* no : {"oalinstaller", "redist", "game", "VCREDIST_x64"})
    EXPECT_FALSE(is_installer_exe_name(no)) << no;

  // Case, spaces and punctuation drop out before comparing, so "Counter-Strike" becomes
  // "counterstrike" and fits that folder. "A.B.C" shrinks to three letters and fails; "a b c d"
  // keeps four and passes.
  EXPECT_TRUE(names_match_normalized("c:/games/counterstrike/cs.exe", "Counter-Strike"));
  EXPECT_TRUE(names_match_normalized("/Games/NO MAN'S SKY/x", "No Man's Sky"));
  EXPECT_FALSE(names_match_normalized("/games/abc/x", "A.B.C"));  // three letters never match
  EXPECT_TRUE(names_match_normalized("/games/abcd/x", "a b c d"));
  EXPECT_TRUE(names_match_normalized("/SPIEL/ÜBER/x", "spiel"));

  EXPECT_TRUE(is_candidate_game_exe("overwatch.exe"));
  for (const char* no :
       {"game.exe", "launcher.exe", "javaw.exe", "hl2.exe", "pool.exe", "ninja", "vcredist_x86.exe", "lms.exe"}) {
    EXPECT_FALSE(is_candidate_game_exe(no)) << no;
  }
}

// ---- Scan ----

ProcessEntry with_path(std::string name, std::string path) { return ProcessEntry{std::move(name), std::move(path)}; }
ProcessEntry no_path(std::string name) { return ProcessEntry{std::move(name), std::nullopt}; }

std::vector<std::string> names(const std::vector<RunningGame>& games) {
  std::vector<std::string> out;
  for (const auto& g : games) out.push_back(g.name);
  return out;
}

TEST(RunningGames, TheCatalogueTellingRows) {
  const GamesDb& db = games_db();
  struct Case {
    std::string name;
    ProcessEntry process;
    std::vector<std::string> games;
  };
  // Some names suffice alone, such as "overwatch.exe" in any case. Others need the path: "wow.exe"
  // counts with "_retail_" as a whole folder, but not with "x_retail_". For "hl2.exe", a path
  // under "steamapps" gives Garry's Mod even from the "Half-Life 2" folder, while elsewhere the
  // folder name decides. The rows use the embedded catalogue, so editing its entries can change
  // these results.
  const Case cases[] = {
      {"overwatch_any_case_no_path", no_path("OVERWATCH.EXE"), {"Overwatch"}},
      {"overwatch_with_path", with_path("Overwatch.exe", "/opt/x/Overwatch.exe"), {"Overwatch"}},
      {"wow_retail", with_path("Wow.exe", "C:\\Games\\World of Warcraft\\_retail_\\Wow.exe"), {"World of Warcraft"}},
      {"wow_no_path", no_path("wow.exe"), {}},
      {"hl2_under_steamapps",
       with_path("hl2.exe", "/home/u/.steam/steamapps/common/Half-Life 2/hl2.exe"),
       {"Garry's Mod"}},
      {"hl2_elsewhere_named", with_path("hl2.exe", "/opt/team fortress 2/hl2.exe"), {"Team Fortress 2"}},
      {"pattern_at_folder_boundary_only", with_path("wow.exe", "/opt/x_retail_/wow.exe"), {}},
      {"javaw_minecraft", with_path("javaw.exe", "/opt/MineCraft/runtime/java/bin/javaw.exe"), {"Minecraft"}},
      {"javaw_other", with_path("javaw.exe", "/usr/lib/jvm/bin/javaw.exe"), {}},
      {"javaw_spiral_knights",
       with_path("javaw.exe", "/games/spiral knights/java_vm/bin/javaw.exe"),
       {"Spiral Knights"}},
      {"game_exe_alone", no_path("game.exe"), {}},
      {"game_exe_path", with_path("Game.exe", "/x/Star Conflict/game.exe"), {"Star Conflict"}},
      {"launcher_alone", no_path("launcher.exe"), {}},
      {"lms_bare_ignored", with_path("lms.exe", "/opt/intel/lms.exe"), {}},
      {"lms_path", with_path("lms.exe", "/games/ShatteredSkies/lms.exe"), {"Shattered Skies"}},
      {"installer_by_path",
       with_path("vcredist_x86.exe", "/g/far harbor/installer/vcredist_x86.exe"),
       {"Far Harbor Racing"}},
      {"installer_no_path", no_path("vcredist_x86.exe"), {}},
      {"aion_bin", no_path("aion.bin"), {"Aion"}},
      {"unknown", no_path("firefox"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(scan_running_games({c.process}, db)), c.games) << c.name;
}

// Seven processes give five games: both spellings of "overwatch.exe" fold into one record, as do
// "sc2.exe" and "SC2_x64.exe". The first matching process sets the record's place and its
// `exe_name`.
TEST(RunningGames, OneRecordPerGameInProcessOrder) {
  const auto games =
      scan_running_games({no_path("Dota2.exe"), no_path("overwatch.exe"), no_path("OverWatch.exe"), no_path("sc2.exe"),
                          no_path("SC2_x64.exe"), no_path("tabletoptactics.exe"), no_path("namelessvoyage.exe")},
                         games_db());
  EXPECT_EQ(names(games),
            (std::vector<std::string>{"Dota 2", "Overwatch", "StarCraft II", "Tabletop Tactics", "Nameless Voyage"}));
  EXPECT_EQ(games[1].exe_name, "overwatch.exe");
  // Ids and images of the last two games are spliced in from the scan, so for them this checks
  // member order and layout, not values. Absent values are written as null instead of being left
  // out, and a tab becomes the escape \t.
  EXPECT_EQ(
      write_running_games({games[1], games[3], games[4]}),
      R"([{"name":"Overwatch","exe_name":"overwatch.exe","id":"356875221078245376",)"
      R"("icon":"a60bb76ba4d4acafbd4cb9aad6e61739","cover":"843a3b07639f068fdacf40b9c3808c46","steam_app_id":"2357570"},)"
      R"({"name":"Tabletop Tactics","exe_name":"tabletoptactics.exe","id":")" +
          games[3].id + R"(","icon":")" + *games[3].icon + R"(","cover":")" + *games[3].cover +
          R"(","steam_app_id":"1234560\t"},)"
          R"({"name":"Nameless Voyage","exe_name":"namelessvoyage.exe","id":")" +
          games[4].id + R"(","icon":null,"cover":null,"steam_app_id":null}])");
  EXPECT_EQ(write_running_games({}), "[]");
  EXPECT_TRUE(scan_running_games({no_path("overwatch.exe")}, GamesDb{}).empty());
}

TEST(ProcessNames, FromWhatProcShows) {
  struct Case {
    std::optional<std::string> exe;
    std::string argv0, comm, name;
    std::optional<std::string> path;
  };
  // The rows show which source wins. A known program file gives name and path, whatever argv0
  // says. Without one, the path stays empty even when argv0 looks like a path. Under the Wine
  // loader, the Windows path in argv0 replaces the loader's own, with backslashes turned into
  // slashes.
  const Case cases[] = {
      {"/opt/games/Overwatch.exe", "./ow", "Overwatch.exe", "Overwatch.exe", "/opt/games/Overwatch.exe"},
      {std::nullopt, "/usr/bin/spotify", "spotify", "spotify", std::nullopt},
      {std::nullopt, "", "kworker/0:1", "kworker/0:1", std::nullopt},
      {"/usr/bin/wine64-preloader", "C:\\Games\\World of Warcraft\\_retail_\\Wow.EXE", "Wow.EXE", "Wow.EXE",
       "C:/Games/World of Warcraft/_retail_/Wow.EXE"},
  };
  for (const auto& c : cases) {
    ProcessRecord record;
    process_name_from(c.exe, c.argv0, c.comm, record);
    EXPECT_EQ(record.name, c.name);
    EXPECT_EQ(record.exe_path, c.path);
  }
}

// ---- Now playing ----

TEST(NowPlaying, PicksTheFirstTrackTitle) {
  using Titles = std::vector<std::string>;
  // A track title needs " - " with a space on both sides, so "Artist -Song" and "Artist- Song"
  // fail below. The title comes back with its outer blanks; trimming shows only in
  // detect_now_playing.
  EXPECT_EQ(pick_track_title(Titles{"Spotify Premium", "ADVERTISEMENT", "  Artist - Song "}),
            std::optional<std::string>("  Artist - Song "));
  EXPECT_EQ(pick_track_title(Titles{"spotify", "Spotify Free", "Artist -Song", "  ", "Artist- Song"}), std::nullopt);
  EXPECT_EQ(pick_track_title(Titles{"A - B", "C - D"}), std::optional<std::string>("A - B"));

  const std::vector<ProcessRecord> processes = {
      {10, "firefox", std::nullopt}, {20, "Spotify.exe", std::nullopt}, {30, "spotify", std::nullopt}};
  // The first field ties a window to a process. In order: 10 is a browser, the first window of 20
  // is not visible, its next has no separator, and 30 is the first to qualify. The later track of
  // 20 comes too late.
  const std::vector<WindowRecord> windows = {{10, true, "Other - Page"},
                                             {20, false, "Hidden - Track"},
                                             {20, true, "Spotify Premium"},
                                             {30, true, "\xE2\x80\x83 Artist - Song \xC2\xA0"},
                                             {20, true, "Later - Track"}};
  // The blanks around this title are an em space and a no-break space, so trimming must cover more
  // than ASCII.
  EXPECT_EQ(detect_now_playing(processes, windows), std::optional<std::string>("Artist - Song"));
  EXPECT_EQ(detect_now_playing({{10, "firefox", std::nullopt}}, windows), std::nullopt);
  EXPECT_EQ(write_now_playing(std::string("A \"B\" - C")), R"({"track":"A \"B\" - C"})");
  EXPECT_EQ(write_now_playing(std::nullopt), "null");
}

// ---- Statistics ----

class FakeStats final : public StatsReader {
 public:
  int own_pid() override { return 100; }
  std::uint64_t logical_processors() override { return cpus; }
  std::vector<ProcessUsage> processes() override {
    if (fail) throw std::runtime_error("reader failed");
    ++process_refreshes;
    return list;
  }
  std::vector<InterfaceCounters> interfaces() override { return counters; }

  std::uint64_t cpus = 8;
  bool fail = false;
  int process_refreshes = 0;
  std::vector<ProcessUsage> list;
  std::vector<InterfaceCounters> counters;
};

TEST(StatsSampling, Arithmetic) {
  auto reader = std::make_unique<FakeStats>();
  // The sampler takes ownership of the reader, so the reference is taken before the move. It stays
  // valid while the sampler lives and lets the test change readings between samples.
  FakeStats& fake = *reader;
  using namespace std::chrono;
  steady_clock::time_point now{};
  StatsSampler sampler(std::move(reader), [&] { return now; });

  // Fields are process id, parent id, memory in bytes and CPU share. Own process 100 and its
  // direct child 101 count; the gigabyte of 102 and the parentless 103 must stay out.
  fake.list = {{100, 1, 1048575, 60.0f}, {101, 100, 1, 40.0f}, {102, 101, 1u << 30, 100.0f}, {103, std::nullopt, 5, 1}};
  fake.counters = {{"lo", 1000, 2000}, {"eth0", 5000, 5000}};
  auto first = std::get<ResourceStats>(sampler.sample());
  EXPECT_EQ(first.cpu_percent, 12.5f);  // (60 + 40) / 8; the grandchild does not count
  EXPECT_EQ(first.app_memory_mb, 1u);   // 1,048,575 + 1 bytes
  EXPECT_EQ(first.net_rx_kbps, 0.0);    // counted over the one assumed second
  EXPECT_EQ(fake.process_refreshes, 2);

  fake.counters = {{"lo", 1000 + 1024, 2000}, {"eth0", 5000 + 1024, 4000}, {"new0", 1 << 20, 1 << 20}};
  now += milliseconds(100);
  // The child still counts through its parent id. Its 2,097,151 bytes are one short of 2 MiB and
  // round down to 1; its 8 percent over 8 processors gives 1.0.
  fake.list = {{101, 100, 2097151, 8.0f}};  // the own process gone from the list
  auto second = std::get<ResourceStats>(sampler.sample());
  EXPECT_DOUBLE_EQ(second.net_rx_kbps, 20.0);  // 2 KiB over a tenth of a second; the new interface is not listed
  EXPECT_DOUBLE_EQ(second.net_tx_kbps, 0.0);   // a counter that went back adds nothing
  EXPECT_EQ(second.app_memory_mb, 1u);
  EXPECT_EQ(second.cpu_percent, 1.0f);

  // One more KiB while the clock stands still. The elapsed time is raised to a thousandth of a
  // second, giving 1 / 0.001 = 1000 where zero would divide by nothing.
  fake.counters[0].rx += 1024;
  auto third = std::get<ResourceStats>(sampler.sample());  // no time passed: 0.001 s
  EXPECT_DOUBLE_EQ(third.net_rx_kbps, 1000.0);
  EXPECT_EQ(write_resource_stats(ResourceStats{12.5f, 3, 1000.0, 0.25}),
            R"({"cpu_percent":12.5,"app_memory_mb":3,"net_rx_kbps":1000.0,"net_tx_kbps":0.25})");

  fake.fail = true;
  auto failed = sampler.sample();
  ASSERT_TRUE(std::holds_alternative<std::string>(failed));
  fake.fail = false;
  // The reader works again, yet the next sample is still refused: a failure inside the sampler
  // outlasts its cause.
  EXPECT_EQ(std::get<std::string>(sampler.sample()), "poisoned lock: another task failed inside");
}

TEST(StatsSampling, NoProcessorsListedCountsAsOne) {
  auto reader = std::make_unique<FakeStats>();
  // A count of zero must not become the divisor; it is taken as one, so 30 / 1 stays 30.
  reader->cpus = 0;
  reader->list = {{100, std::nullopt, 0, 30.0f}};
  StatsSampler sampler(std::move(reader));
  EXPECT_EQ(std::get<ResourceStats>(sampler.sample()).cpu_percent, 30.0f);
}

// ---- Signatures ----

std::string b64(const std::vector<unsigned char>& bytes) {
  // The macro's length includes the terminating zero that sodium_bin2base64 writes; the resize
  // below cuts it off again.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

struct Pair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char id[8];
  // The two letters, the 8-byte id and the 32-byte key make 42 bytes, which base64 turns into 56
  // characters without padding.
  std::string public_text() const {
    std::vector<unsigned char> bytes = {'E', 'd'};
    bytes.insert(bytes.end(), id, id + 8);
    bytes.insert(bytes.end(), pk, pk + 32);
    return b64(bytes);
  }
  // Builds the four lines of a signature file. With `prehashed` the 64-byte hash of the content is
  // signed and the line starts with "ED"; otherwise the content itself is signed under "Ed". The
  // verifier accepts both against one public key.
  std::string sign(const std::string& content, bool prehashed, const std::string& comment = "timestamp:1") const {
    unsigned char sig[64];
    if (prehashed) {
      unsigned char hash[64];
      crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(content.data()), content.size(), nullptr, 0);
      crypto_sign_detached(sig, nullptr, hash, 64, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(content.data()), content.size(), sk);
    }
    std::vector<unsigned char> line = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), id, id + 8);
    line.insert(line.end(), sig, sig + 64);
    // The second signature covers the first one followed by the trusted comment, so the comment
    // cannot be changed or moved to another signature unnoticed.
    std::vector<unsigned char> global_message(sig, sig + 64);
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, global_message.data(), global_message.size(), sk);
    return "untrusted comment: signature from a test key\n" + b64(line) + "\ntrusted comment: " + comment + "\n" +
           b64(std::vector<unsigned char>(global, global + 64)) + "\n";
  }
};

Pair make_pair() {
  Pair p;
  // sodium_init answers 1 when the library is already set up, as on the second call in the test
  // below, so only negative values mean failure.
  EXPECT_GE(sodium_init(), 0);
  crypto_sign_keypair(p.pk, p.sk);
  randombytes_buf(p.id, sizeof p.id);
  return p;
}

TEST(Signatures, MinisignForms) {
  const Pair key = make_pair();
  const Pair other = make_pair();
  const std::string content = "export default function run() {}\n";
  const std::string pub = key.public_text();
  ASSERT_EQ(pub.size(), 56u);

  EXPECT_TRUE(verify_minisign(pub, content, key.sign(content, false)));
  EXPECT_TRUE(verify_minisign(pub, content, key.sign(content, true)));
  EXPECT_FALSE(verify_minisign(pub, content + " ", key.sign(content, true)));
  EXPECT_FALSE(verify_minisign(pub, content, other.sign(content, false)));

  // The key is unchanged, so the signature itself would verify; only the differing id can cause
  // the refusal. Flipping one bit guarantees that the id differs.
  Pair same_key_other_id = key;
  same_key_other_id.id[0] ^= 1;
  EXPECT_FALSE(verify_minisign(pub, content, same_key_other_id.sign(content, false)));

  std::string changed = key.sign(content, false);
  const auto comment = changed.find("timestamp:1");
  // Offset 10 is the digit after "timestamp:", so only the comment's value changes, not the
  // layout.
  changed[comment + 10] = '2';  // the trusted comment no longer matches its global signature
  EXPECT_FALSE(verify_minisign(pub, content, changed));

  std::string bad_base64 = key.sign(content, false);
  bad_base64[bad_base64.find('\n') + 3] = '*';
  EXPECT_FALSE(verify_minisign(pub, content, bad_base64));
  EXPECT_FALSE(verify_minisign(pub, content, ""));
  EXPECT_FALSE(verify_minisign("", content, key.sign(content, false)));
  EXPECT_FALSE(verify_minisign(pub.substr(1), content, key.sign(content, false)));
}

}  // namespace
