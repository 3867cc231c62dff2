// The loopback receiver of game-state reports: an HTTP/1.1 server on
// 127.0.0.1 that accepts a game's POST to /gsi/<integration id> when the
// integration is installed and the report carries the shared token, strips
// the token and hands the report on as the "integration://gsi" event.
//
// The request reading and the request checks are plain functions over bytes,
// so that they can be driven without sockets.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/registry.h"

namespace velmor {

class Shell;

inline constexpr std::size_t kGsiHeaderLimit = 8192;
inline constexpr std::size_t kGsiBodyLimit = 65536;

struct GsiRequest {
  std::string method;
  std::string target;
  std::string body;
  bool keep_alive = false;
};

struct GsiParse {
  enum class State {
    Incomplete,  // more bytes are needed
    Complete,    // `request` holds the first request of the bytes
    Reject,      // answer `status` with "close", then close
    Close,       // close without an answer
  } state = State::Incomplete;
  bool header_done = false;  // for Incomplete: whether the body is being read
  int status = 0;            // for Reject: 431 or 413
  GsiRequest request;
  std::size_t consumed = 0;  // for Complete: bytes of the request
};

// Reads the first request of `bytes` (a header block of at most 8,192
// bytes, a body of at most 65,536).
GsiParse parse_gsi_request(std::string_view bytes);

// The checks of one report, in order: the method, the path, the installed
// id, a JSON body, the token; then the event. Answers the status.
int handle_gsi_request(std::string_view method, std::string_view path, std::string_view body,
                       IntegrationRegistry& registry, const std::function<void(const nlohmann::json&)>& emit);

// "HTTP/1.1 <status> <reason>", an empty body, the connection header.
std::string gsi_response_text(int status, bool keep_alive);

// What a running receiver works with.
struct GsiContext {
  IntegrationRegistry* registry = nullptr;
  std::filesystem::path config_file;                // integrations.json
  std::function<void(const nlohmann::json&)> emit;  // a `GsiEvent`
  std::atomic<bool>* running = nullptr;             // set to false when no port binds
};

// Binds the listener (the preferred port, its next four, the fixed
// fall-backs, then any free port), moves the registry to the bound port when
// it had to (rewriting the game configuration files and saving), logs, and
// spawns the accept loop on `executor`. Answers the bound port.
std::optional<std::uint16_t> run_gsi_receiver(const GsiContext& context, boost::asio::any_io_executor executor);

// Starts the receiver of the process on the task runtime unless it runs.
void ensure_gsi_receiver(Shell& shell);

}  // namespace velmor
