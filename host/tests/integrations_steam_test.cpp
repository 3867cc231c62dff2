// The Steam client's files: KeyValues tokens and blocks, the library
// locator over a Steam folder of the test's own, and the launch through a
// recording opener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "integrations/steam.h"

namespace {

using namespace velmor;
namespace fs = std::filesystem;

// Checks the reading of Steam's files from the bottom up: text to tokens, tokens to nested blocks,
// blocks to library folders and a game's path, and last the address used to launch a game. The
// locator tests write library lists and app manifests into a temporary folder and pass it as the
// candidate root, so an installed Steam plays no part. The launch test puts a recording opener in
// place through set_url_opener and takes it out again at the end.
VdfToken text(std::string t) { return VdfToken{VdfToken::Kind::Text, std::move(t)}; }
const VdfToken kOpen{VdfToken::Kind::Open, {}};
const VdfToken kClose{VdfToken::Kind::Close, {}};

// In quotes, a backslash before n or t gives a newline or tab, and before another character gives
// that character, so \q becomes q. A missing closing quote ends the token at the end of the text,
// and a lone backslash there is dropped.
TEST(VdfTokens, FollowTheTextRules) {
  // Outside quotes a brace ends a word, a backslash is an ordinary character, and it takes two
  // slashes to start a comment. No-break and ideographic spaces separate words, but a byte order
  // mark doesn't count as space and becomes a token of its own.
  const std::pair<std::string, std::vector<VdfToken>> cases[] = {
      {R"("a\"b" "c\\d" "\q" "x\ny" "t\tz")", {text("a\"b"), text("c\\d"), text("q"), text("x\ny"), text("t\tz")}},
      {"word{", {text("word"), kOpen}},
      {"/abc", {text("abc")}},
      {"a/b\\c", {text("a/b\\c")}},
      {"// comment \"x\"\nkey // more\n}", {text("key"), kClose}},
      {"\"unterminated", {text("unterminated")}},
      {"\"ends in backslash\\", {text("ends in backslash")}},
      {"\xC2\xA0 spaced\xE3\x80\x80out\t", {text("spaced"), text("out")}},
      {"\xEF\xBB\xBF\"libraryfolders\"", {text("\xEF\xBB\xBF"), text("libraryfolders")}},
      {"", {}},
  };
  for (const auto& [input, tokens] : cases) EXPECT_EQ(vdf_tokens(input), tokens) << input;
}

TEST(VdfBlocks, FollowTheBlockRules) {
  auto doc = parse_vdf(R"("k" "v")");
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].value.text(), "v");

  doc = parse_vdf(R"({ "k" "v" } "after" "x")");  // stray brace ignored, the closing one ends the document
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].key, "k");

  // The key without a value is dropped, and the pair after the brace turns up neither in the
  // document nor in outer's block.
  doc = parse_vdf(R"("outer" { "dangling" } "next" "x")");
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].key, "outer");
  EXPECT_TRUE(doc[0].value.block().empty());

  doc = parse_vdf(R"("a" { "b" { "c" "d" } "e" "f" "e" "g" )");  // unclosed: not an error
  ASSERT_EQ(doc.size(), 1u);
  ASSERT_EQ(doc[0].value.block().size(), 3u);
  EXPECT_EQ(doc[0].value.block()[2].value.text(), "g");  // repeated keys all stay
  // The lookup ignores case and returns the first of the repeated keys, f and not g.
  EXPECT_EQ(vdf_find(doc[0].value.block(), "E")->value.text(), "f");

  doc = parse_vdf(R"("lonely")");
  EXPECT_TRUE(doc.empty());

  // Nesting far beyond any real file is read without exhausting the stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\"k\" {";
  // The result is destroyed when the test ends, so freeing it must not exhaust the stack either.
  doc = parse_vdf(deep + " \"x\" \"y\"");
  ASSERT_EQ(doc.size(), 1u);
}

class SteamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmor-steam-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // Steam itself writes the key as installdir; the other spelling here makes the lookup ignore
  // case. Without make_dir the manifest names a folder that doesn't exist.
  static void manifest(const fs::path& library, const std::string& id, const std::string& dir, bool make_dir = true) {
    write(library / "steamapps" / ("appmanifest_" + id + ".acf"),
          "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"InstallDir\"\t\t\"" + dir + "\"\n}\n");
    if (make_dir) fs::create_directories(library / "steamapps" / "common" / dir);
  }
  fs::path root_;
};

TEST_F(SteamTest, RootIsTheFirstCandidateWithALibraryListOrASteamappsFolder) {
  const fs::path none = root_ / "none", bare = root_ / "bare", listed = root_ / "listed";
  fs::create_directories(bare / "steamapps");
  write(listed / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" {}");
  // Either sign of a Steam folder is enough, so the order of the candidates decides, not which one
  // has the list.
  EXPECT_EQ(pick_steam_root({none, bare, listed}), bare);
  EXPECT_EQ(pick_steam_root({none, listed, bare}), listed);
  EXPECT_EQ(pick_steam_root({none}), std::nullopt);
  EXPECT_EQ(locate_steam_game("570", {none}), std::nullopt);
}

TEST_F(SteamTest, FindsTheGameInTheListedLibrariesThenTheOthers) {
  const fs::path steam = root_ / "Steam", lib1 = root_ / "lib one", lib2 = root_ / "lib2", gone = root_ / "gone";
  // Mixes the case of the keys and adds entries that must not upset the reading: a root with a
  // trailing slash, a library whose folder doesn't exist, a plain text value and a block without a
  // path.
  write(steam / "steamapps" / "libraryfolders.vdf",
        "\"LibraryFolders\"\n{\n"
        "\t\"0\" { \"PATH\" \"" +
            steam.string() +
            "/\" \"apps\" { \"228980\" \"1\" } }\n"
            "\t\"1\" { \"path\" \"" +
            lib1.string() +
            "\" \"Apps\" { \"570\" \"123\" \"730\" \"1\" } }\n"
            "\t\"2\" { \"path\" \"" +
            gone.string() +
            "\" }\n"
            "\t\"3\" { \"path\" \"" +
            lib2.string() +
            "\" }\n"
            "\t\"contentstatsid\" \"123\"\n"
            "\t\"4\" { }\n"
            "}\n");
  manifest(lib1, "570", "dota 2 beta", /*make_dir=*/false);  // listed, but its folder is gone
  manifest(lib2, "570", "dota 2 beta");                      // unlisted library
  manifest(lib1, "730", "Counter-Strike Global Offensive");
  manifest(steam, "440", "Team Fortress 2");  // only in the root, which is listed

  // lib1 lists 570 but has lost the folder, so the search must go on to lib2, whose entry lists no
  // apps.
  EXPECT_EQ(locate_steam_game("570", {steam}), lib2 / "steamapps" / "common" / "dota 2 beta");
  EXPECT_EQ(locate_steam_game("730", {steam}), lib1 / "steamapps" / "common" / "Counter-Strike Global Offensive");
  // The root's app list names only 228980, so 440 is found through its manifest.
  EXPECT_EQ(locate_steam_game("440", {steam}), steam / "steamapps" / "common" / "Team Fortress 2");
  // 1 occurs in the list as a library key and as a value beside an app id, and must not be taken
  // for an app.
  EXPECT_EQ(locate_steam_game("1", {steam}), std::nullopt);

  // The root is listed (with a trailing separator) and not searched twice.
  const auto libraries = steam_libraries(steam);
  // The four are Steam, lib1, gone and lib2: a missing folder still counts, while contentstatsid
  // and the empty block don't. The ids below are the keys of the apps block, without the numbers
  // beside them.
  ASSERT_EQ(libraries.size(), 4u);
  EXPECT_EQ(libraries[1].app_ids, (std::vector<std::string>{"570", "730"}));
}

TEST_F(SteamTest, RootAloneWhenTheListGivesNoLibrary) {
  const fs::path steam = root_ / "Steam";
  // The first list has texts where blocks belong. In the second the byte order mark becomes a key
  // with libraryfolders as its value, so no such block is found and /elsewhere is ignored. The
  // third isn't valid UTF-8.
  for (const std::string list :
       {std::string("\"libraryfolders\" { \"0\" \"text\" \"1\" \"more\" }"),
        std::string("\xEF\xBB\xBF\"libraryfolders\" { \"0\" { \"path\" \"/elsewhere\" } }"), std::string("\xFF\xFE")}) {
    write(steam / "steamapps" / "libraryfolders.vdf", list);
    const auto libraries = steam_libraries(steam);
    ASSERT_EQ(libraries.size(), 1u) << list;
    EXPECT_EQ(libraries[0].path, steam);
  }
  // The last unreadable list is still in place, so the game is found through the root's own
  // manifest.
  manifest(steam, "570", "dota 2 beta");
  EXPECT_EQ(locate_steam_game("570", {steam}), steam / "steamapps" / "common" / "dota 2 beta");
}

TEST(SteamFolders, SameFolderIgnoresSeparatorsAndTrailingOnes) {
  // Separators are evened out and a trailing one is dropped before comparing. In the last check
  // the .. part must be resolved too, as the spellings differ.
  EXPECT_TRUE(same_folder("/no/such/steam/", "\\no\\such\\steam"));
  EXPECT_FALSE(same_folder("/no/such/steam", "/no/such/steam2"));
  EXPECT_TRUE(same_folder("/tmp/", "/tmp/../tmp"));
}

class RecordingOpener final : public UrlOpener {
 public:
  // Records the address before answering, so a refused launch appears in the list as well.
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return refusal;
  }
  std::vector<std::string> opened;
  std::optional<std::string> refusal;
};

TEST(SteamLaunch, ChecksTheIdAndHandsTheAddressOver) {
  auto opener = std::make_shared<RecordingOpener>();
  set_url_opener(opener);
  // Eleven digits are one too many, as the ten of 0000000570 pass below. The space and the minus
  // sign would get through a lenient number conversion, so the characters themselves must be
  // checked.
  for (const char* bad : {"", "12345678901", "57a", " 570", "-570"}) {
    EXPECT_EQ(launch_steam_app(bad), std::optional<std::string>("invalid steam app id")) << bad;
  }
  EXPECT_TRUE(opener->opened.empty());
  EXPECT_EQ(launch_steam_app("570"), std::nullopt);
  // Leading zeros are kept, and the id goes into the address as given.
  EXPECT_EQ(launch_steam_app("0000000570"), std::nullopt);
  opener->refusal = "No application is registered as handling this file";
  // The opener's own message comes back unchanged as the error.
  EXPECT_EQ(launch_steam_app("730"), opener->refusal);
  EXPECT_EQ(opener->opened, (std::vector<std::string>{"steam://run/570", "steam://run/0000000570", "steam://run/730"}));
  // Takes the recording opener out so that it doesn't stay in force after this test.
  set_url_opener(nullptr);
}

}  // namespace
