/*
 * Runs a small HTTP server that turns game reports into shell events. ensure_gsi_receiver claims
 * the running flag and queues run_gsi_receiver, which binds a port, brings the registry and the
 * game files in line with it and spawns the accept loop. Each accepted connection is a coroutine
 * that gathers bytes until parse_gsi_request finds a whole request, then answers with the status
 * from handle_gsi_request. The registry's config is read and changed under its mutex, while
 * parsing, events and file writes work on copies outside the lock.
 */
#include "integrations/receiver.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <vector>

#include "app/diagnostics.h"
#include "app/runtime.h"
#include "shell/shell.h"

namespace velmor {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

// Keeps nothing between calls: the caller passes all the bytes gathered so far and they are parsed
// again from the first one. The header and body limits also bound this repeated work.
GsiParse parse_gsi_request(std::string_view bytes) {
  GsiParse out;
  http::request_parser<http::string_body> parser;
  parser.header_limit(std::uint32_t(kGsiHeaderLimit));
  parser.body_limit(std::uint64_t(kGsiBodyLimit));
  // Without the eager option a put stops after the header even when the body is already in the
  // buffer.
  parser.eager(true);
  std::size_t used = 0;
  while (!parser.is_done()) {
    beast::error_code ec;
    used += parser.put(asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    if (ec == http::error::need_more) {
      out.state = GsiParse::State::Incomplete;
      out.header_done = parser.is_header_done();
      return out;
    }
    if (ec == http::error::header_limit) {
      out.state = GsiParse::State::Reject;
      out.status = 431;
      return out;
    }
    // A length above the limit, and a length that is no plain decimal
    // number (letters, a sign, an overflow), are refused alike.
    if (ec == http::error::body_limit || ec == http::error::bad_content_length) {
      out.state = GsiParse::State::Reject;
      out.status = 413;
      return out;
    }
    // After any other error the end of the request is unknown, so the connection is closed without
    // an answer.
    if (ec) {
      out.state = GsiParse::State::Close;
      return out;
    }
    // All bytes are taken but the request is not finished; without this exit the loop would call
    // put again with nothing to read.
    if (!parser.is_done() && used == bytes.size()) {
      out.state = GsiParse::State::Incomplete;
      out.header_done = parser.is_header_done();
      return out;
    }
  }
  auto& message = parser.get();
  out.state = GsiParse::State::Complete;
  out.request.method = std::string(message.method_string());
  out.request.target = std::string(message.target());
  out.request.body = std::move(message.body());
  out.request.keep_alive = message.keep_alive();
  // Bytes beyond this count belong to the next request, so the caller must remove exactly this
  // many.
  out.consumed = used;
  return out;
}

int handle_gsi_request(std::string_view method, std::string_view path, std::string_view body,
                       IntegrationRegistry& registry, const std::function<void(const Json&)>& emit) {
  if (method != "POST") return 405;
  constexpr std::string_view kPrefix = "/gsi/";
  if (path.substr(0, kPrefix.size()) != kPrefix) return 404;
  // Trailing slashes are dropped next, so "/gsi/abc/" and "/gsi/abc" both look up the id "abc".
  std::string_view id = path.substr(kPrefix.size());
  while (!id.empty() && id.back() == '/') id.remove_suffix(1);
  std::string token;
  {
    // The lock covers only the lookup and the copy of the token, so parsing the body and sending
    // the event do not hold up the commands that use the registry.
    std::lock_guard lock(registry.mutex);
    if (!registry.config.installed.count(std::string(id))) return 404;
    token = registry.config.token;
  }
  Json report = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (report.is_discarded()) return 400;
  // A missing or non-string token is no separate case: `sent` stays empty and goes through the
  // same comparison.
  std::string sent;
  if (report.is_object()) {
    auto auth = report.find("auth");
    if (auth != report.end() && auth->is_object()) {
      auto t = auth->find("token");
      if (t != auth->end() && t->is_string()) sent = t->get<std::string>();
    }
  }
  if (sent.size() != token.size()) return 401;
  // The differing bits of all bytes are gathered instead of stopping at the first difference, so
  // the time taken does not show how many leading bytes were right.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    diff |= static_cast<unsigned char>(sent[i] ^ token[i]);
  }
  if (diff != 0) return 401;
  if (report.is_object()) report.erase("auth");
  if (emit) {
    try {
      emit(Json{{"integrationId", std::string(id)}, {"payload", std::move(report)}});
    } catch (...) {
      // The page may not listen; the game still gets its answer.
    }
  }
  return 200;
}

std::string gsi_response_text(int status, bool keep_alive) {
  const char* reason = "Error";
  switch (status) {
    case 200:
      reason = "OK";
      break;
    case 400:
      reason = "Bad Request";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 404:
      reason = "Not Found";
      break;
    case 405:
      reason = "Method Not Allowed";
      break;
    case 413:
      reason = "Payload Too Large";
      break;
    case 431:
      reason = "Request Header Fields Too Large";
      break;
  }
  // The zero length tells the client that the answer ends at the blank line, so a kept connection
  // can carry the next request at once.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: 0\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n\r\n";
}

namespace {

constexpr auto kHeaderReadTimeout = std::chrono::seconds(60);
constexpr auto kBodyReadTimeout = std::chrono::seconds(10);
constexpr std::size_t kHeaderRead = 4096;
constexpr std::size_t kBodyRead = 8192;

// The stream is taken by value and the context is shared, so both live in the coroutine's frame
// for as long as it runs; the spawner does not wait for it.
asio::awaitable<void> serve_gsi_connection(beast::tcp_stream stream, std::shared_ptr<const GsiContext> context) {
  std::string buffer;
  buffer.reserve(kHeaderRead);
  std::vector<char> chunk(kBodyRead);
  for (;;) {
    // A default GsiParse is Incomplete with no header read, so an empty buffer leads straight to a
    // read under the header time-out.
    GsiParse parsed = buffer.empty() ? GsiParse{} : parse_gsi_request(buffer);
    if (parsed.state == GsiParse::State::Incomplete) {
      const bool body = parsed.header_done;
      // The deadline is set anew before each read, so it bounds the wait for the next piece and
      // not the whole request: 60 seconds until the header is complete, 10 seconds between pieces
      // of the body.
      stream.expires_after(body ? std::chrono::steady_clock::duration(kBodyReadTimeout)
                                : std::chrono::steady_clock::duration(kHeaderReadTimeout));
      beast::error_code ec;
      const std::size_t n = co_await stream.async_read_some(asio::buffer(chunk.data(), body ? kBodyRead : kHeaderRead),
                                                            asio::redirect_error(asio::use_awaitable, ec));
      // A passed deadline arrives here as an error too, and ends the connection without an answer.
      if (ec || n == 0) co_return;
      buffer.append(chunk.data(), n);
      continue;
    }
    if (parsed.state == GsiParse::State::Close) co_return;
    // For Reject the parser's status is sent and `keep_alive` stays false, since nothing tells
    // where a following request would begin.
    int status = parsed.status;
    bool keep_alive = false;
    if (parsed.state == GsiParse::State::Complete) {
      status = handle_gsi_request(parsed.request.method, parsed.request.target, parsed.request.body, *context->registry,
                                  context->emit);
      keep_alive = parsed.request.keep_alive;
      // A request that came in the same read stays in the buffer and is parsed on the next turn,
      // before the socket is read again.
      buffer.erase(0, parsed.consumed);
    }
    const std::string answer = gsi_response_text(status, keep_alive);
    stream.expires_after(kHeaderReadTimeout);
    beast::error_code ec;
    co_await asio::async_write(stream, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !keep_alive) {
      beast::error_code ignored;
      // Closing the sending side tells the peer that the answer is complete; the socket itself
      // closes when the stream is destroyed with the frame.
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

asio::awaitable<void> accept_gsi_connections(tcp::acceptor acceptor, std::shared_ptr<const GsiContext> context) {
  for (;;) {
    beast::error_code ec;
    // Each connection runs on a strand of its own: its reads, writes and
    // time-outs never overlap on the runtime's threads.
    tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                                                        asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // A failed accept concerns one connection, so the loop goes on unless the listener itself
      // has been closed.
      if (!acceptor.is_open()) co_return;
      continue;
    }
    beast::error_code peer_ec;
    const auto peer = socket.remote_endpoint(peer_ec);
    const bool loopback = !peer_ec && peer.address().is_v4() && (peer.address().to_v4().to_uint() >> 24) == 127;
    if (!loopback) {
      socket.close(peer_ec);
      continue;
    }
    auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_gsi_connection(beast::tcp_stream(std::move(socket)), context), asio::detached);
  }
}

// Ports are held in 32 bits so that the sum cannot wrap: a preferred 65534 gives 65534 and 65535,
// then the fixed ones. The closing 0 asks the system for any free port.
std::vector<std::uint32_t> candidate_ports(std::uint16_t preferred) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < 5; ++i) {
    if (std::uint32_t(preferred) + i <= 65535) out.push_back(preferred + i);
  }
  for (std::uint32_t p : {38291u, 29391u, 21891u, 33891u, 0u}) out.push_back(p);
  return out;
}

}  // namespace

std::optional<std::uint16_t> run_gsi_receiver(const GsiContext& context, asio::any_io_executor executor) {
  IntegrationRegistry& registry = *context.registry;
  std::uint16_t preferred;
  {
    std::lock_guard lock(registry.mutex);
    preferred = registry.config.port;
  }
  std::optional<tcp::acceptor> bound;
  for (std::uint32_t port : candidate_ports(preferred)) {
    // Each try has an acceptor of its own, so one that failed halfway is closed before the next
    // port is tried.
    tcp::acceptor acceptor(executor);
    beast::error_code ec;
    acceptor.open(tcp::v4(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), std::uint16_t(port)), ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) continue;
    bound.emplace(std::move(acceptor));
    break;
  }
  if (!bound) {
    log_error("[Integrations] no free loopback port near " + std::to_string(preferred) + "; receiver not started");
    // Gives back the claim made by ensure_gsi_receiver, so a later call can try again.
    if (context.running) context.running->store(false);
    return std::nullopt;
  }
  beast::error_code ec;
  // The port is asked of the socket because candidate 0 leaves the choice to the system.
  const std::uint16_t port = bound->local_endpoint(ec).port();
  if (port != preferred) {
    // The installed game files still name the old port, so the games would report to the wrong
    // place until the files are rewritten. The new port and the snapshot are taken under one lock,
    // and the files are written from the copy.
    ConfigSnapshot snapshot;
    {
      std::lock_guard lock(registry.mutex);
      registry.config.port = port;
      snapshot = changed_snapshot(registry);
    }
    for (const auto& [id, entry] : snapshot.config.installed) {
      // Only a file of the name the install wrote: a path edited in the file
      // on disk must not make the host overwrite another file of the user.
      const std::filesystem::path cfg(entry.cfgPath);
      if (cfg.filename() != gsi_config_file_name(id)) continue;
      write_private_file(cfg, gsi_config_text(id, port, snapshot.config.token, entry.spec));
    }
    save_integrations_config(context.config_file, snapshot);
    log_info("[Integrations] port " + std::to_string(preferred) + " was taken; moved to " + std::to_string(port) +
             " and rewrote the game configs");
  }
  log_info("[Integrations] GSI receiver on 127.0.0.1:" + std::to_string(port));
  // The context is copied because the caller's one may end before the loop does. The acceptor
  // already listens, so early connections wait in its queue until the loop runs.
  asio::co_spawn(executor, accept_gsi_connections(std::move(*bound), std::make_shared<const GsiContext>(context)),
                 asio::detached);
  return port;
}

void ensure_gsi_receiver(Shell& shell) {
  // The exchange tests and sets the flag in one step, so of two callers at the same moment only
  // one goes on.
  if (gsi_receiver_running.exchange(true)) return;
  GsiContext context;
  context.registry = &integration_registry();
  context.config_file = shell.data_dir() / "integrations.json";
  context.emit = [&shell](const Json& event) { shell.emit("integration://gsi", event); };
  context.running = &gsi_receiver_running;
  // The lambda copies the context, since this function may return before the task runs; the shell
  // inside `emit` is a reference and must outlive the receiver.
  spawn_task([context] { run_gsi_receiver(context, shell_runtime().executor()); });
}

}  // namespace velmor
