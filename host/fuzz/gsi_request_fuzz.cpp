// The game-state receiver over any bytes of one connection: requests are
// read one after another as the receiver reads them, and each complete one
// goes through the report checks against an installed integration.
// Properties: a request takes at least one byte and no more than there are;
// refusals are 431 or 413; a body stays within its limit; a report is
// handed on exactly when it answers 200, which only the shared token earns,
// and then without its token; every status has its response line.
#include <string>

#include "fuzz_check.h"
#include "integrations/receiver.h"

namespace {

using velmor::GsiParse;
using Json = nlohmann::json;
using velmor::fuzz::escaped;

constexpr std::string_view kToken = "5ecr3t0000000000000000000000000000000000000000000000000000000000";

velmor::IntegrationRegistry& registry() {
  static velmor::IntegrationRegistry* r = [] {
    auto* made = new velmor::IntegrationRegistry;
    made->config.port = velmor::kDefaultGsiPort;
    made->config.token = std::string(kToken);
    made->config.installed["cs2"] = velmor::Installed{"730", "/games/cs2/cfg", {{"map"}, 0.1f, 0, 30, 5}};
    return made;
  }();
  return *r;
}

void check_response_line(int status, bool keep_alive) {
  const std::string text = velmor::gsi_response_text(status, keep_alive);
  FUZZ_CHECK(text.starts_with("HTTP/1.1 " + std::to_string(status) + " ") && text.ends_with("\r\n\r\n"), "response %s",
             escaped(text).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string buffer(reinterpret_cast<const char*>(data), size);
  // A connection answers requests until it is closed or runs out of bytes.
  for (int round = 0; round < 16 && !buffer.empty(); ++round) {
    const GsiParse parsed = velmor::parse_gsi_request(buffer);
    if (parsed.state == GsiParse::State::Incomplete || parsed.state == GsiParse::State::Close) return 0;
    if (parsed.state == GsiParse::State::Reject) {
      FUZZ_CHECK(parsed.status == 431 || parsed.status == 413, "refused with %d", parsed.status);
      check_response_line(parsed.status, false);
      return 0;
    }
    const velmor::GsiRequest& request = parsed.request;
    FUZZ_CHECK(parsed.consumed > 0 && parsed.consumed <= buffer.size(), "%zu of %zu bytes taken", parsed.consumed,
               buffer.size());
    FUZZ_CHECK(request.body.size() <= velmor::kGsiBodyLimit, "a body of %zu bytes", request.body.size());

    int emitted = 0;
    Json event;
    const int status =
        velmor::handle_gsi_request(request.method, request.target, request.body, registry(), [&](const Json& e) {
          ++emitted;
          event = e;
        });
    FUZZ_CHECK(status == 200 || status == 400 || status == 401 || status == 404 || status == 405, "status %d", status);
    FUZZ_CHECK(emitted == (status == 200 ? 1 : 0), "%d events for status %d", emitted, status);
    if (status == 200) {
      const Json sent = Json::parse(request.body, nullptr, false);
      FUZZ_CHECK(sent.is_object() && sent.contains("auth") && sent["auth"].is_object() &&
                     sent["auth"].value("token", Json()) == Json(kToken),
                 "a report without the token was taken: %s", escaped(request.body).c_str());
      FUZZ_CHECK(request.method == "POST" && request.target.starts_with("/gsi/cs2"), "%s %s taken",
                 escaped(request.method).c_str(), escaped(request.target).c_str());
      FUZZ_CHECK(event.value("integrationId", "") == "cs2", "event for %s", event.dump().c_str());
      const Json& payload = event["payload"];
      FUZZ_CHECK(payload.is_object() && !payload.contains("auth"), "the token was handed on");
    }
    check_response_line(status, request.keep_alive);
    if (!request.keep_alive) return 0;
    buffer.erase(0, parsed.consumed);
  }
  return 0;
}
