// The integration records: reading integrations.json (each message with its
// place), reading the install request from a parsed value, and the written
// forms (the file, the game configuration text, the compact answers).
#include <gtest/gtest.h>

#include <string>

#include "integrations/records.h"
#include "integrations/registry.h"

namespace {

using namespace velmor;
using Json = nlohmann::json;

struct ConfigCase {
  std::string name;
  std::string text;
  std::string error;  // empty: reads
};

// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// Returns `depth` arrays, one inside the other. Inside the document's own object the deepest level
// is one more: nested(127) reaches 128, which still reads, and nested(128) reaches 129.
std::string nested(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }

// The column is where reading stopped, counted from 1. For "port_too_large" the number fills
// columns 9 to 13, so the message says 13; for "depth_129" there are 26 characters before the
// brackets, and the 128th bracket stands at 154. Numbers are shown as read, not as spelt: 8e3
// becomes `8000.0`. Leaving out "installed" is allowed in both the object and the array form, but
// a missing token is not.
const ConfigCase kConfigCases[] = {
    {"object_without_installed", R"({"port":38291,"token":"t"})", ""},
    {"array_of_two", R"([38291,"t"])", ""},
    {"extra_member_skipped", R"({"port":1,"x":[{"a":[1,{"b":null}]}],"token":"t"})", ""},
    {"port_bounds", R"({"port":65535,"token":"t"})", ""},
    {"port_zero", R"({"port":0,"token":"t"})", ""},
    {"empty_blocks_and_huge_throttle",
     R"({"port":1,"token":"t","installed":{"a":{"steamAppId":"1","cfgPath":"/c","spec":{"blocks":[],"throttle":1e40,"buffer":0,"heartbeat":30,"timeout":5}}}})",
     ""},
    {"spec_as_array", R"({"port":1,"token":"t","installed":{"a":["1","/c",[["map"],0.5,0,30,5]]}})", ""},
    {"trailing_newline", "{\"port\":1,\"token\":\"t\"}\n", ""},
    {"leading_and_trailing_space", " \t{\"port\":1,\"token\":\"t\"} \r\n ", ""},
    {"depth_128_in_skipped_member", "{\"port\":1,\"token\":\"t\",\"x\":" + nested(127) + "}", ""},
    // Messages, each with the place where reading stopped.
    {"short_array", "[38291]", "invalid length 1, expected struct Config with 3 elements at line 1 column 7"},
    {"port_spelt_differently", R"({"Port":1,"token":"t"})", "missing field `port` at line 1 column 22"},
    {"duplicate_port", R"({"port":1,"port":2,"token":"t"})", "duplicate field `port` at line 1 column 16"},
    {"port_too_large", R"({"port":65536,"token":"t"})",
     "invalid value: integer `65536`, expected u16 at line 1 column 13"},
    {"port_negative", R"({"port":-1,"token":"t"})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
    {"port_with_fraction", R"({"port":8080.0,"token":"t"})",
     "invalid type: floating point `8080.0`, expected u16 at line 1 column 14"},
    {"port_with_exponent", R"({"port":8e3,"token":"t"})",
     "invalid type: floating point `8000.0`, expected u16 at line 1 column 11"},
    {"token_not_text", R"({"port":1,"token":730})",
     "invalid type: integer `730`, expected a string at line 1 column 21"},
    {"installed_not_map", R"({"port":1,"token":"t","installed":[]})",
     "invalid type: sequence, expected a map at line 1 column 35"},
    {"spec_missing", R"({"port":1,"token":"t","installed":{"a":{"steamAppId":"1","cfgPath":"/c"}}})",
     "missing field `spec` at line 1 column 72"},
    {"throttle_as_text",
     R"({"port":1,"token":"t","installed":{"a":{"steamAppId":"1","cfgPath":"/c","spec":{"blocks":[],"throttle":"x"}}}})",
     "invalid type: string \"x\", expected f32 at line 1 column 106"},
    {"blocks_not_list",
     R"({"port":1,"token":"t","installed":{"a":{"steamAppId":"1","cfgPath":"/c","spec":{"blocks":true}}}})",
     "invalid type: boolean `true`, expected a sequence at line 1 column 93"},
    {"config_not_record", "\"x\"", "invalid type: string \"x\", expected struct Config at line 1 column 3"},
    {"trailing_letter", "{\"port\":1,\"token\":\"t\"}\nx", "trailing characters at line 2 column 1"},
    {"element_after_last_field", R"([1,"t",{},4])", "trailing characters at line 1 column 11"},
    {"trailing_comma_object", R"({"port":1,"token":"t",})", "trailing comma at line 1 column 23"},
    {"trailing_comma_array", "{\"port\":1,\"token\":\"t\",\"x\":[1,\n ]}", "trailing comma at line 2 column 2"},
    {"depth_129", "{\"port\":1,\"token\":\"t\",\"x\":" + nested(128) + "}",
     "recursion limit exceeded at line 1 column 154"},
};

// The instances are registered as "Cases/ConfigReading", apart from the plain tests below that use
// the bare suite name.
class ConfigReading : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigReading, ReadsOrNamesTheFault) {
  const auto& c = GetParam();
  auto result = parse_integrations_config(c.text);
  if (c.error.empty()) {
    // The streamed message is evaluated only when the assertion fails. Otherwise std::get would
    // throw, since the result then holds a Config and no ReadError.
    ASSERT_TRUE(std::holds_alternative<Config>(result)) << std::get<ReadError>(result).message;
  } else {
    ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << "read although it should not";
    EXPECT_EQ(std::get<ReadError>(result).message, c.error);
  }
}

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigReading, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) { return info.param.name; });

TEST(ConfigReading, KeepsTheValuesRead) {
  // Checks several freedoms at once: top-level members in any order, an entry given as an array
  // with its spec as an object, an entry given the other way round, and an id that appears twice.
  auto result = parse_integrations_config(
      R"({"installed":{"b":["2","/b",{"blocks":["map","round"],"throttle":0.5,"buffer":0.1,"heartbeat":30,"timeout":5}],
          "a":{"steamAppId":"1","cfgPath":"/old","spec":[[],1,1,1,1]},
          "a":{"steamAppId":"1","cfgPath":"/new","spec":[[],1,1,1,1e40]}},
          "token":"secret","port":38291})");
  ASSERT_TRUE(std::holds_alternative<Config>(result)) << std::get<ReadError>(result).message;
  const Config& config = std::get<Config>(result);
  EXPECT_EQ(config.port, 38291);
  EXPECT_EQ(config.token, "secret");
  ASSERT_EQ(config.installed.size(), 2u);
  EXPECT_EQ(config.installed.at("a").cfgPath, "/new");  // a repeated id: the later entry
  // 1e40 lies beyond the largest float, about 3.4e38. It is read as infinity and not refused,
  // which the writing test further down relies on.
  EXPECT_TRUE(std::isinf(config.installed.at("a").spec.timeout));
  EXPECT_EQ(config.installed.at("b").spec, (GsiSpec{{"map", "round"}, 0.5f, 0.1f, 30.0f, 5.0f}));
}

TEST(ConfigReading, SyntaxErrorsCarryAPlace) {
  // Covers the empty text, an early end, a leading zero, a missing colon and an unknown escape.
  // Only the presence of a place is checked, not the exact column.
  for (const char* text : {"", "{\"port\":1,", "{\"port\":01}", "{\"port\" 1}", "{\"token\":\"\\q\"}"}) {
    auto result = parse_integrations_config(text);
    ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << text;
    EXPECT_NE(std::get<ReadError>(result).message.find(" at line 1 column "), std::string::npos)
        << std::get<ReadError>(result).message;
  }
}

const Json kRequest = {
    {"integrationId", "cs2"}, {"steamAppId", "730"}, {"cfgDir", "game/csgo/cfg"}, {"blocks", {"map", "round"}},
    {"throttle", 0.5},        {"buffer", 0},         {"heartbeat", 30},           {"timeout", 5}};

// Works on a copy, so each case differs from the valid request in one member and the shared
// constant stays intact.
Json request_with(const char* key, Json value) {
  Json r = kRequest;
  r[key] = std::move(value);
  return r;
}

Json request_without(const char* key) {
  Json r = kRequest;
  r.erase(key);
  return r;
}

TEST(InstallRequestReading, NamesTheFirstFaultWithoutAPlace) {
  // These messages carry no line or column because the value was parsed before it gets here. The
  // JSON library keeps object members sorted by key, so with two faults the alphabetically first
  // is reported. Arrays have their own wording: nine elements are too many, two are too few for
  // the eight fields.
  const std::pair<Json, std::string> cases[] = {
      {request_with("steamAppId", 730), "invalid type: integer `730`, expected a string"},
      {request_with("throttle", "fast"), "invalid type: string \"fast\", expected f32"},
      {request_with("blocks", {"map", 1}), "invalid type: integer `1`, expected a string"},
      {request_with("blocks", Json::object()), "invalid type: map, expected a sequence"},
      {request_without("timeout"), "missing field `timeout`"},
      {request_without("steamAppId"), "missing field `steamAppId`"},
      // Members are examined in key order: "buffer" before "steamAppId".
      {[] {
         Json r = request_with("steamAppId", 1);
         r["buffer"] = nullptr;
         return r;
       }(),
       "invalid type: null, expected f32"},
      {Json::array({"a", "1", "cfg", {"map"}, 1, 1, 1, 1, 1}), "invalid length 9, expected fewer elements in array"},
      {Json::array({"a", "1"}), "invalid length 2, expected struct InstallGsiRequest with 8 elements"},
      {Json(true), "invalid type: boolean `true`, expected struct InstallGsiRequest"},
      {Json(8080.0), "invalid type: floating point `8080.0`, expected struct InstallGsiRequest"},
  };
  for (const auto& [value, message] : cases) {
    auto result = read_install_gsi_request(value);
    ASSERT_TRUE(std::holds_alternative<ReadError>(result)) << value.dump();
    EXPECT_EQ(std::get<ReadError>(result).message, message) << value.dump();
  }
}

TEST(InstallRequestReading, ReadsBothForms) {
  // The array form lists the fields by position: ids, folder, blocks, then throttle, buffer,
  // heartbeat and timeout. Swapping two of the numbers would go unnoticed by the reader. Whole
  // numbers such as 30 are accepted for the float fields.
  for (const Json& value : {kRequest, Json::array({"cs2", "730", "game/csgo/cfg", {"map", "round"}, 0.5, 0, 30, 5})}) {
    auto result = read_install_gsi_request(value);
    ASSERT_TRUE(std::holds_alternative<InstallGsiRequest>(result)) << std::get<ReadError>(result).message;
    const auto& r = std::get<InstallGsiRequest>(result);
    EXPECT_EQ(r.integrationId, "cs2");
    EXPECT_EQ(r.cfgDir, "game/csgo/cfg");
    EXPECT_EQ(r.blocks, (std::vector<std::string>{"map", "round"}));
    EXPECT_EQ(r.throttle, 0.5f);
    EXPECT_EQ(r.heartbeat, 30.0f);
  }
}

TEST(FoundWording, DescribesEachKind) {
  // This wording goes into the reader's messages. A floating value keeps its ".0" even when whole,
  // so that 8080.0 can be told from the integer 8080 when a port is refused.
  EXPECT_EQ(describe_found(Json(730)), "integer `730`");
  EXPECT_EQ(describe_found(Json(-1)), "integer `-1`");
  EXPECT_EQ(describe_found(Json(8080.0)), "floating point `8080.0`");
  EXPECT_EQ(describe_found(Json(0.5)), "floating point `0.5`");
  EXPECT_EQ(describe_found(Json("x")), "string \"x\"");
  EXPECT_EQ(describe_found(Json(false)), "boolean `false`");
  EXPECT_EQ(describe_found(Json(nullptr)), "null");
  EXPECT_EQ(describe_found(Json::array()), "sequence");
  EXPECT_EQ(describe_found(Json::object()), "map");
}

TEST(WrittenForms, AValueBeyondAFloatReadsBackAfterWriting) {
  // Read as infinite: written so that it reads back, not as a number the
  // reader refuses (which would lose the whole file at the next start).
  const auto read = parse_integrations_config(
      R"({"port":1,"token":"t","installed":{"a":{"steamAppId":"1","cfgPath":"/c","spec":{"blocks":[],"throttle":1e40,"buffer":-1e40,"heartbeat":30,"timeout":5}}}})");
  ASSERT_TRUE(std::holds_alternative<Config>(read));
  const std::string text = write_integrations_config(std::get<Config>(read));
  // JSON has no way to write infinity. 4e38 is a valid number just beyond the largest float, so
  // reading turns it back into infinity: 1e40 becomes infinity, is written as 4e38, and is
  // infinity again. The sign is kept, which makes the comparison at the end exact.
  EXPECT_NE(text.find("\"throttle\": 4e38,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"buffer\": -4e38,"), std::string::npos) << text;
  const auto back = parse_integrations_config(text);
  ASSERT_TRUE(std::holds_alternative<Config>(back)) << std::get<ReadError>(back).message;
  EXPECT_EQ(std::get<Config>(back), std::get<Config>(read));
}

TEST(WrittenForms, FileIsPrettyOrderedAndReadsBack) {
  Config config;
  config.port = 38291;
  config.token = "tok";
  // Entered in reverse on purpose: the file must list "a_1" first, because entries are written in
  // key order.
  config.installed["b-2"] = Installed{"440", "/games/b/cfg/x.cfg", GsiSpec{{"map"}, 0.1f, 0.0f, 30.0f, 5.0f}};
  config.installed["a_1"] = Installed{"730", "/games/a/cfg/y.cfg", GsiSpec{{}, 5.0f, 2.0f, 120.0f, 1.0f}};
  const std::string text = write_integrations_config(config);
  // The exact layout of the file: two spaces per level, an empty list on one line, a filled one
  // with an item per line, and no newline at the end. Floats take their shortest form that reads
  // back the same, so 0.1f appears as 0.1 and not as 0.10000000149, and whole ones keep ".0".
  EXPECT_EQ(text,
            "{\n"
            "  \"port\": 38291,\n"
            "  \"token\": \"tok\",\n"
            "  \"installed\": {\n"
            "    \"a_1\": {\n"
            "      \"steamAppId\": \"730\",\n"
            "      \"cfgPath\": \"/games/a/cfg/y.cfg\",\n"
            "      \"spec\": {\n"
            "        \"blocks\": [],\n"
            "        \"throttle\": 5.0,\n"
            "        \"buffer\": 2.0,\n"
            "        \"heartbeat\": 120.0,\n"
            "        \"timeout\": 1.0\n"
            "      }\n"
            "    },\n"
            "    \"b-2\": {\n"
            "      \"steamAppId\": \"440\",\n"
            "      \"cfgPath\": \"/games/b/cfg/x.cfg\",\n"
            "      \"spec\": {\n"
            "        \"blocks\": [\n"
            "          \"map\"\n"
            "        ],\n"
            "        \"throttle\": 0.1,\n"
            "        \"buffer\": 0.0,\n"
            "        \"heartbeat\": 30.0,\n"
            "        \"timeout\": 5.0\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");
  auto back = parse_integrations_config(text);
  ASSERT_TRUE(std::holds_alternative<Config>(back));
  EXPECT_EQ(std::get<Config>(back), config);

  // With nothing installed the member is still written, as an empty object on one line.
  Config empty{38291, "tok", {}};
  EXPECT_EQ(write_integrations_config(empty), "{\n  \"port\": 38291,\n  \"token\": \"tok\",\n  \"installed\": {}\n}");
}

TEST(WrittenForms, GameConfigurationText) {
  // The address carries both the port and the integration id. That is why the receiver has to
  // rewrite this file when it moves to another port. The token is the one a report must send back.
  // Unlike the JSON file, this text ends with a newline.
  EXPECT_EQ(gsi_config_text("cs2", 38291, "abc", GsiSpec{{"map", "round"}, 0.5f, 0.1f, 30.0f, 5.0f}),
            "\"Velmor\"\n"
            "{\n"
            "  \"uri\" \"http://127.0.0.1:38291/gsi/cs2\"\n"
            "  \"timeout\" \"5.0\"\n"
            "  \"buffer\" \"0.1\"\n"
            "  \"throttle\" \"0.5\"\n"
            "  \"heartbeat\" \"30.0\"\n"
            "  \"auth\"\n"
            "  {\n"
            "    \"token\" \"abc\"\n"
            "  }\n"
            "  \"data\"\n"
            "  {\n"
            "    \"map\" \"1\"\n"
            "    \"round\" \"1\"\n"
            "  }\n"
            "}\n");
  // Without blocks the "data" section is still written, with nothing between its braces.
  const std::string no_blocks = gsi_config_text("x", 1, "t", GsiSpec{});
  EXPECT_NE(no_blocks.find("  \"data\"\n  {\n  }\n}\n"), std::string::npos) << no_blocks;
}

TEST(WrittenForms, CompactAnswersKeepTheirOrder) {
  IntegrationsSnapshot snapshot{38292, true, {}};
  EXPECT_EQ(write_snapshot(snapshot), R"({"port":38292,"receiverRunning":true,"installed":{}})");
  snapshot.installed["a_b"] = InstalledStatus{"730", "/x/a.cfg", false};
  snapshot.installed["a-b"] = InstalledStatus{"440", "/x/b.cfg", true};
  // Added last but written first, because ids are ordered by their bytes: "9" is 0x39 and comes
  // before "a". Between "a-b" and "a_b" the second byte decides, with "-" (0x2D) ahead of "_"
  // (0x5F).
  snapshot.installed["9"] = InstalledStatus{"1", "/x/c.cfg", true};
  EXPECT_EQ(
      write_snapshot(snapshot),
      R"({"port":38292,"receiverRunning":true,"installed":{"9":{"steamAppId":"1","cfgPath":"/x/c.cfg","cfgPresent":true},)"
      R"("a-b":{"steamAppId":"440","cfgPath":"/x/b.cfg","cfgPresent":true},)"
      R"("a_b":{"steamAppId":"730","cfgPath":"/x/a.cfg","cfgPresent":false}}})");
  EXPECT_EQ(write_install_result({"/g/cfg/x.cfg", 38291}), R"({"cfgPath":"/g/cfg/x.cfg","port":38291})");
}

TEST(Token, SixtyFourHexDigitsNeverTwiceAlike) {
  const std::string a = new_integration_token();
  const std::string b = new_integration_token();
  // 64 digits stand for 32 bytes. The check below allows lower-case digits only, and two calls in
  // a row must not give the same token.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

}  // namespace
