// The integration records: the integrations file's `Config` with its
// `Installed` entries and their `GsiSpec`, the install command's
// `InstallGsiRequest`, and the JSON forms written back (the pretty file form
// and the compact answers of the integration commands).
//
// The readers keep the strict reading rules of the file format: a repeated
// key is an error (a DOM would keep only the last one), an unknown member is
// skipped, a record may also be written as an array of its fields, and every
// message ends with " at line L column C" when it was read from text.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor {

struct GsiSpec {
  std::vector<std::string> blocks;
  float throttle = 0;
  float buffer = 0;
  float heartbeat = 0;
  float timeout = 0;
  bool operator==(const GsiSpec&) const = default;
};

struct Installed {
  std::string steamAppId;
  std::string cfgPath;
  GsiSpec spec;
  bool operator==(const Installed&) const = default;
};

struct Config {
  std::uint16_t port = 0;
  std::string token;
  std::map<std::string, Installed> installed;  // ascending byte order of the ids
  bool operator==(const Config&) const = default;
};

struct InstallGsiRequest {
  std::string integrationId;
  std::string steamAppId;
  std::string cfgDir;
  std::vector<std::string> blocks;
  float throttle = 0;
  float buffer = 0;
  float heartbeat = 0;
  float timeout = 0;
};

// A reading error: the whole message, place included when read from text.
struct ReadError {
  std::string message;
};

template <class T>
using ReadResult = std::variant<T, ReadError>;

// Reads the text of `integrations.json`: one `Config`, then only JSON
// whitespace up to the end.
ReadResult<Config> parse_integrations_config(std::string_view text);

// Reads the install command's `req` argument from its parsed value. Members
// are examined in ascending key order; no place is added to a message.
ReadResult<InstallGsiRequest> read_install_gsi_request(const nlohmann::json& value);

// The reader's description of an offending value: integer `730`, floating
// point `8080.0`, string "x", boolean `true`, null, sequence, map.
std::string describe_found(const nlohmann::json& value);

// Shortest decimal text that reads back as the same 32-bit float, always
// with a decimal point or exponent ("0.1", "5.0", "30.0").
std::string format_float(float value);

// The file form: pretty-printed with two-space indentation, keys in field
// order, the installed entries ascending by id.
std::string write_integrations_config(const Config& config);

// The answers of `integrations_state` and `integration_install_gsi`, compact.
struct InstalledStatus {
  std::string steamAppId;
  std::string cfgPath;
  bool cfgPresent = false;
};
struct IntegrationsSnapshot {
  std::uint16_t port = 0;
  bool receiverRunning = false;
  std::map<std::string, InstalledStatus> installed;
};
struct InstallGsiResult {
  std::string cfgPath;
  std::uint16_t port = 0;
};
std::string write_snapshot(const IntegrationsSnapshot& snapshot);
std::string write_install_result(const InstallGsiResult& result);

}  // namespace velmor
