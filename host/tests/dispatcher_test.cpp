// The command dispatcher through the headless shell: name matching, argument
// reading with its error texts, the two modes, the answer convention, pages
// of other origins, and the commands whose features come later.
#include "commands/dispatcher.h"

#include <algorithm>
#include <set>
#include <thread>

#include "fake_app.h"
#include "ptt/ptt_keys.h"

namespace {

using namespace velmor;
using velmor::testing::FakeAppTest;

// One invocation and its exact answer. The body is compared as text, so a successful "null" or
// "false" is the JSON spelling. The origin and the raw body come last with defaults, so that most
// cases can leave them out. The name becomes part of the test's name and must be unique and made
// of letters, digits and underscores.
struct InvokeCase {
  std::string name;  // for the test's label
  std::string command;
  Json args;
  bool ok;
  std::string body;  // the JSON answer, or the error text
  std::string origin = std::string(kAssetOrigin);
  std::optional<std::string> raw_body = std::nullopt;
};

void PrintTo(const InvokeCase& c, std::ostream* os) { *os << c.name; }

// The base request from which the cases change one field, so that the expected error can only come
// from that field. It must stay above kCases, whose initialiser reads it, because objects in one
// source file are initialised in the order they are defined.
const Json kGsiRequest = {
    {"integrationId", "cs2"}, {"steamAppId", "730"}, {"cfgDir", "game/cfg"}, {"blocks", {"map", "round"}},
    {"throttle", 0.5},        {"buffer", 0},         {"heartbeat", 30},      {"timeout", 5}};

// Works on a copy, so the cases do not affect each other. A key that the request does not hold is
// added to it without an error.
Json gsi_request_with(const char* key, Json value) {
  Json request = kGsiRequest;
  request[key] = std::move(value);
  return request;
}

std::string arg_error(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// The command and key appear twice in the full text: missing("name", "greet") gives "invalid args
// `name` for command `greet`: command greet missing required key name".
std::string missing(const std::string& key, const std::string& command) {
  return arg_error(key, command, "command " + command + " missing required key " + key);
}

// The error text shows how far an invocation got: "not found" stops at the name, "invalid args" at
// the reader, and "not available in this build" comes from the body. So 4294967295 passes the
// reader as the largest 32-bit value and 4294967296 does not. A record may come as an object or as
// an array in field order, where "../cfg" in third place is the config folder. A bytes payload
// fails only commands that read a key. The cases with {} send null arguments, which an unknown
// name never gets to read.
const InvokeCase kCases[] = {
    // Names match exactly or not at all.
    {"mis_cased", "Greet", {{"name", "x"}}, false, "Command Greet not found"},
    {"upper_case", "GET_CLOSE_TO_TRAY", {}, false, "Command GET_CLOSE_TO_TRAY not found"},
    {"trailing_blank", "get_close_to_tray ", {}, false, "Command get_close_to_tray  not found"},
    {"prefix", "ptt_hook", {}, false, "Command ptt_hook not found"},
    {"too_long",
     "get_close_to_tray_get_close_to_tray",
     {},
     false,
     "Command get_close_to_tray_get_close_to_tray not found"},
    // Argument kinds and their errors, before anything runs.
    {"greet_missing_key", "greet", Json::object(), false, missing("name", "greet")},
    {"greet_empty_name", "greet", {{"name", ""}}, true, R"("Hello, ! You have been greeted from the Velmor host.")"},
    {"body_not_an_object", "greet", Json::array({"x"}), false, missing("name", "greet")},
    {"boolean_missing", "set_close_to_tray", Json::object(), false, missing("enabled", "set_close_to_tray")},
    {"boolean_as_text",
     "set_close_to_tray",
     {{"enabled", "yes"}},
     false,
     arg_error("enabled", "set_close_to_tray", "expected a boolean, got the string \"yes\"")},
    {"u32_negative",
     "ptt_hook_start",
     {{"vk", -1}},
     false,
     arg_error("vk", "ptt_hook_start", "expected an unsigned 32-bit integer, got the number -1")},
    {"u32_fraction",
     "ptt_hook_start",
     {{"vk", 65.5}},
     false,
     arg_error("vk", "ptt_hook_start", "expected an unsigned 32-bit integer, got the number 65.5")},
    {"u32_as_text",
     "ptt_hook_start",
     {{"vk", "65"}},
     false,
     arg_error("vk", "ptt_hook_start", "expected an unsigned 32-bit integer, got the string \"65\"")},
    {"u32_too_large",
     "ptt_hook_start",
     {{"vk", 4294967296ull}},
     false,
     arg_error("vk", "ptt_hook_start", "expected an unsigned 32-bit integer, got the number 4294967296")},
    // Values the reader accepts reach the body, which judges them itself.
    {"u32_out_of_key_range", "ptt_hook_start", {{"vk", 255}}, false, "ptt_hook_start is not available in this build"},
    {"u32_largest",
     "chat_overlay_hotkey_set",
     {{"vk", 4294967295ull}, {"mods", 0}},
     false,
     "chat_overlay_hotkey_set is not available in this build"},
    {"bytes_payload", "set_close_to_tray", Json::object(), false,
     arg_error("enabled", "set_close_to_tray",
               "command set_close_to_tray expected a value for key enabled but the IPC call used a bytes payload"),
     std::string(kAssetOrigin), std::string("\x01\x02", 2)},
    {"bytes_payload_without_keys", "get_close_to_tray", Json::object(), true, "false", std::string(kAssetOrigin),
     std::string("raw")},
    {"optional_absent", "show_overlay", Json::object(), false, "show_overlay is not available in this build"},
    {"optional_null", "show_overlay", {{"position", nullptr}}, false, "show_overlay is not available in this build"},
    {"optional_wrong_kind",
     "show_overlay",
     {{"position", 3}},
     false,
     arg_error("position", "show_overlay", "expected a string or null, got the number 3")},
    {"text_as_number_sync",
     "launch_steam_app",
     {{"steamAppId", 730}},
     false,
     arg_error("steamAppId", "launch_steam_app", "expected a string, got the number 730")},
    {"text_as_number_async",
     "integration_locate_game",
     {{"steamAppId", 730}},
     false,
     arg_error("steamAppId", "integration_locate_game", "expected a string, got the number 730")},
    {"text_read_then_checked", "launch_steam_app", {{"steamAppId", "73o"}}, false, "invalid steam app id"},
    {"record_object",
     "integration_install_gsi",
     {{"req", gsi_request_with("integrationId", "-cs2")}},
     false,
     "Invalid integration id."},
    {"record_array",
     "integration_install_gsi",
     {{"req", Json::array({"cs2", "730", "../cfg", {"map"}, 0.5, 0, 30, 5})}},
     false,
     "Invalid config folder."},
    {"record_missing_field",
     "integration_install_gsi",
     {{"req", {{"integrationId", "cs2"}}}},
     false,
     arg_error("req", "integration_install_gsi", "missing field `steamAppId`")},
    {"record_bad_field",
     "integration_install_gsi",
     {{"req", gsi_request_with("blocks", "map")}},
     false,
     arg_error("req", "integration_install_gsi", "invalid type: string \"map\", expected a sequence")},
    {"record_short_array",
     "integration_install_gsi",
     {{"req", Json::array({"cs2"})}},
     false,
     arg_error("req", "integration_install_gsi",
               "invalid length 1, expected struct InstallGsiRequest with 8 elements")},
    {"verify_without_content",
     "integration_verify",
     {{"signature", ""}},
     false,
     missing("content", "integration_verify")},
    {"verify_unreadable_signature", "integration_verify", {{"content", "x"}, {"signature", ""}}, true, "false"},
    {"locate_letters", "integration_locate_game", {{"steamAppId", "7a0"}}, true, "null"},
    {"uninstall_bad_id", "integration_uninstall_gsi", {{"integrationId", "A"}}, false, "Invalid integration id."},
    {"ignores_arguments", "ptt_hook_stop", {{"vk", "anything"}}, true, "null"},
    {"frame_colour_not_trimmed",
     "set_window_frame_color",
     {{"color", " #112233"}},
     false,
     "expected #rrggbb, got  #112233"},
    // Pages of other origins reach no application command, known or not.
    {"foreign_origin", "get_close_to_tray", Json::object(), false, "Command get_close_to_tray not allowed by ACL",
     "https://example.com"},
    {"look_alike_origin",
     "greet",
     {{"name", "x"}},
     false,
     "Command greet not allowed by ACL",
     std::string(kAssetOrigin) + ".example"},
};

// FakeAppTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Invoke : public FakeAppTest, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(Invoke, AnswersAsSpecified) {
  const InvokeCase& c = GetParam();
  // The shell does not exist until build() has run, and it also creates the main window that the
  // call comes from.
  build();
  RecordedAnswer answer = call(c.command, c.args, "main", c.origin, c.raw_body);
  // The body is printed because it holds the error text. An answer that never arrives shows up
  // here as "<no answer>" after the ten seconds that call() waits.
  EXPECT_EQ(answer.ok, c.ok) << answer.body;
  EXPECT_EQ(answer.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(Cases, Invoke, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

// These totals change together with the table: a new command moves the 36 and perhaps the 20, and
// a feature that becomes available lowers the 14 and belongs in the list below.
TEST(CommandTable, HoldsTheThirtySixNamesInTheirModes) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 36u);
  // The set drops duplicates, so its size equals the table's only if the names are all different.
  std::set<std::string_view> names;
  std::vector<std::string_view> unavailable;
  int sync = 0;
  for (const auto& c : table) {
    names.insert(c.name);
    // The bounds are tight: "greet" has 5 characters and "open_notification_settings" has 26.
    EXPECT_GE(c.name.size(), 5u) << c.name;
    EXPECT_LE(c.name.size(), 26u) << c.name;
    sync += c.mode == CommandMode::Sync;
    if (!c.available) unavailable.push_back(c.name);
  }
  EXPECT_EQ(names.size(), 36u);
  EXPECT_EQ(sync, 20);
  // Built here: the dispatcher's own three, the desktop preferences, the
  // microphone settings, the game integrations and the notifications. The
  // rest come with their features.
  EXPECT_EQ(unavailable.size(), 14u);
  // These are 22 names, which is the 36 of the table less the 14 unavailable ones.
  for (auto built : {"greet",
                     "ptt_hook_stop",
                     "get_start_minimized",
                     "get_autostart_enabled",
                     "set_autostart_enabled",
                     "get_close_to_tray",
                     "set_close_to_tray",
                     "handle_close_request",
                     "set_start_minimized",
                     "set_window_frame_color",
                     "open_microphone_settings",
                     "show_rich_notification",
                     "open_notification_settings",
                     "integrations_state",
                     "integration_verify",
                     "integration_install_gsi",
                     "integration_uninstall_gsi",
                     "integration_locate_game",
                     "launch_steam_app",
                     "get_running_games",
                     "get_spotify_track",
                     "get_resource_stats"}) {
    EXPECT_EQ(std::count(unavailable.begin(), unavailable.end(), built), 0) << built;
  }
}

class Dispatch : public FakeAppTest {};

// Synchronous commands answer inside the dispatcher's call on the calling
// thread; asynchronous ones answer later from a worker, argument errors
// included; every known invocation is answered exactly once.
TEST_F(Dispatch, EachModeAnswersOnceOnItsThread) {
  ::setenv("PATH", (root_ / "no-programs").c_str(), 1);  // no settings program to start
  FakeShell& shell = build();
  // Walking the whole table brings a newly added command under this test without a change here.
  for (const auto& info : command_table()) {
    if (info.name == "handle_close_request") continue;  // ends the program
    struct Record {
      std::mutex mutex;
      std::condition_variable cv;
      int answers = 0;
      std::thread::id thread;
      std::string body;
    };
    // The responder's callback holds its own reference, so an answer that comes after this round
    // has ended still writes to a live record.
    auto record = std::make_shared<Record>();
    Invocation inv;
    inv.command = std::string(info.name);
    // Commands that require other keys, such as greet, answer with a missing-key error, which
    // counts as an answer just as well.
    inv.args = Json{{"position", 3}};  // an argument error for show_overlay, ignored by the rest
    inv.window_label = "main";
    inv.origin = std::string(kAssetOrigin);
    inv.responder = Responder([record](bool, std::string body) {
      std::lock_guard lock(record->mutex);
      ++record->answers;
      record->thread = std::this_thread::get_id();
      record->body = std::move(body);
      record->cv.notify_all();
    });
    ASSERT_TRUE(dispatch_command(shell, inv)) << info.name;
    // The lock is taken only after the dispatch. A synchronous command runs the callback on this
    // same thread, and the callback would deadlock on a mutex already held here.
    std::unique_lock lock(record->mutex);
    if (info.mode == CommandMode::Sync) {
      // There is no wait before this check, so an answer that came only later would fail it.
      EXPECT_EQ(record->answers, 1) << info.name << " answered before returning";
      EXPECT_EQ(record->thread, std::this_thread::get_id()) << info.name;
    } else {
      // The predicate also covers a worker that answered before the wait began, whose notification
      // is already gone. The time limit turns a lost answer into a failure that names the command,
      // not a hang.
      ASSERT_TRUE(record->cv.wait_for(lock, std::chrono::seconds(10), [&] { return record->answers > 0; }))
          << info.name;
      EXPECT_NE(record->thread, std::this_thread::get_id()) << info.name;
    }
    EXPECT_EQ(record->answers, 1) << info.name;
    // A command that gave no answer of its own would still have a count of one, so the text is
    // checked as well.
    EXPECT_NE(record->body, "The command ended without an answer") << info.name;
    if (info.name == "show_overlay") {
      // show_overlay is not available in this build, yet the complaint is about the argument, so
      // arguments are read before the body runs.
      EXPECT_NE(record->body.find("invalid args `position`"), std::string::npos);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(Dispatch, UnknownNamesAreLeftToTheShell) {
  FakeShell& shell = build();
  // Declared before the invocation: its responder answers when it goes.
  bool answered = false;
  Invocation inv;
  // One letter short of a real command, so a match by prefix would be caught.
  inv.command = "get_close_to_tra";
  inv.responder = Responder([&](bool, std::string) { answered = true; });
  // The false result tells the caller that the invocation is still its own to answer. The
  // responder must therefore come back unused, or the caller's "not found" would be a second
  // answer.
  EXPECT_FALSE(dispatch_command(shell, inv));
  EXPECT_FALSE(answered);
  EXPECT_FALSE(inv.responder.answered());
}

TEST_F(Dispatch, StartMinimizedReadsBackWhatWasSet) {
  build();
  // The first value is known because SetUp resets the process-wide preferences and gives each test
  // an empty data folder.
  EXPECT_EQ(call("get_start_minimized").body, "false");
  EXPECT_EQ(call("set_start_minimized", {{"enabled", true}}).body, "null");
  EXPECT_EQ(call("get_start_minimized").body, "true");
}

TEST_F(Dispatch, PushToTalkStopClearsTheKeyAndTheLatch) {
  build();
  // The state is set directly because ptt_hook_start is not available in this build. Both values
  // start away from their cleared state, so the checks cannot pass unless the command resets them.
  ptt_vk.store(65);
  ptt_key_held.store(true);
  EXPECT_EQ(call("ptt_hook_stop").body, "null");
  EXPECT_EQ(ptt_vk.load(), 0u);
  EXPECT_FALSE(ptt_key_held.load());
}

}  // namespace
