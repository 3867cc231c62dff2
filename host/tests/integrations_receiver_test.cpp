// The loopback receiver of game reports: its request checks, and the real
// server over sockets (raw requests, keep-alive and pipelining, size limits,
// the move to another port).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "integrations/receiver.h"

namespace {

using namespace velmor;
using Json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kToken(64, 'k');

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep parallel or repeated runs out of each other's folders;
    // leftovers are removed first.
    root_ = fs::temp_directory_path() / ("velmor-receiver-" + std::to_string(getpid()) + "-" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    registry_.config = Config{38291, kToken, {}};
    registry_.config.installed["cs2"] =
        Installed{"730", (root_ / "gamestate_integration_velmor_cs2.cfg").string(), GsiSpec{{"map"}, 0.5f, 0, 30, 5}};
  }
  void TearDown() override {
    // Tests that never called start() have no thread to join. For the others the work guard keeps
    // run() from returning, so stop() must come before join(), and the folder goes only once the
    // server thread has ended.
    if (thread_.joinable()) {
      io_.stop();
      thread_.join();
    }
    fs::remove_all(root_);
  }

  int handle(std::string_view method, std::string_view path, std::string_view body) {
    return handle_gsi_request(method, path, body, registry_, [this](const Json& e) { events_.push_back(e); });
  }

  // Starts the receiver on a thread of the test; answers its port.
  std::uint16_t start() {
    GsiContext context;
    context.registry = &registry_;
    context.config_file = root_ / "integrations.json";
    // Called on the thread that runs `io_`, while the test body reads `events_` on its own, hence
    // the lock. handle() needs none because it runs on the test thread.
    context.emit = [this](const Json& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    };
    context.running = &running_;
    // The port is known before the thread starts. Clients may connect at once and are served when
    // run() begins.
    auto port = run_gsi_receiver(context, io_.get_executor());
    EXPECT_TRUE(port.has_value());
    thread_ = std::thread([this] {
      auto guard = boost::asio::make_work_guard(io_);
      io_.run();
    });
    return port.value_or(0);
  }

  fs::path root_;
  IntegrationRegistry registry_;
  std::atomic<bool> running_{true};
  std::vector<Json> events_;
  std::mutex mutex_;
  boost::asio::io_context io_;
  std::thread thread_;
};

// A blocking client socket with a receive time-out.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // The server may close early, for instance after refusing a declared length. MSG_NOSIGNAL
      // turns the resulting SIGPIPE into an error return, and the test then judges by the answer
      // received.
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += std::size_t(n);
    }
  }
  // Reads until `count` answers have arrived or the server closed.
  std::string answers(int count) {
    std::string out;
    char buf[4096];
    while (true) {
      int seen = 0;
      // Answers have no body, so each blank line ends exactly one of them. Counting restarts from
      // the beginning after every read, which also finds a blank line that was split between two
      // reads.
      for (std::size_t p = out.find("\r\n\r\n"); p != std::string::npos; p = out.find("\r\n\r\n", p + 4)) ++seen;
      if (seen >= count) return out;
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return out;
      out.append(buf, std::size_t(n));
    }
  }
  // True when the server closed the connection (end of stream).
  bool closed() {
    char c;
    // Zero means end of stream. A time-out gives -1 and an unexpected extra byte gives 1, so both
    // count as not closed.
    return ::recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// `extra` holds whole header lines, each with its own line end; without a Connection line the
// request keeps the connection open.
std::string post(std::string_view path, std::string_view body, std::string_view extra = "") {
  return "POST " + std::string(path) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra) + "\r\n" + std::string(body);
}

std::string report(std::string_view token = kToken) {
  return R"({"map":{"name":"de_dust2"},"auth":{"token":")" + std::string(token) + "\"}}";
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n";

TEST_F(ReceiverTest, ChecksInOrder) {
  const std::string wrong_last = kToken.substr(0, 63) + "j";
  struct Case {
    std::string name, method, path, body;
    int status;
  };
  // The statuses follow the checks: method 405, path 404, JSON 400, token 401. An array is valid
  // JSON but carries no token, hence 401 and not 400. The wrong token that differs only in its
  // last byte shows that the whole text is compared. Trailing slashes after the id are tolerated,
  // a query string is not.
  const Case cases[] = {
      {"get_before_path", "GET", "/gsi/cs2", report(), 405},
      {"method_case", "post", "/gsi/cs2", report(), 405},
      {"no_slash_after_gsi", "POST", "/gsics2", report(), 404},
      {"unknown_id", "POST", "/gsi/dota", report(), 404},
      {"query_string", "POST", "/gsi/cs2?x=1", report(), 404},
      {"not_json", "POST", "/gsi/cs2", "{map", 400},
      {"no_auth", "POST", "/gsi/cs2", R"({"map":{}})", 401},
      {"token_last_byte", "POST", "/gsi/cs2", report(wrong_last), 401},
      {"token_short", "POST", "/gsi/cs2", report(kToken.substr(1)), 401},
      {"token_not_text", "POST", "/gsi/cs2", R"({"auth":{"token":1}})", 401},
      {"array_body", "POST", "/gsi/cs2", "[1,2]", 401},
      {"two_trailing_slashes", "POST", "/gsi/cs2//", report(), 200},
      {"accepted", "POST", "/gsi/cs2", report(), 200},
  };
  for (const auto& c : cases) EXPECT_EQ(handle(c.method, c.path, c.body), c.status) << c.name;
  // Only the two accepted rows produce an event, and the payload passed on has lost its "auth"
  // member.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].dump(), R"({"integrationId":"cs2","payload":{"map":{"name":"de_dust2"}}})");
}

TEST(ReceiverParsing, ReadsOneRequestAtATime) {
  struct Case {
    std::string name, bytes;
    GsiParse::State state;
    int status = 0;
  };
  // No blank line ever ends this header, so it must be refused by size; waiting for more would let
  // it grow.
  const std::string big_header = "POST /gsi/x HTTP/1.1\r\nX: " + std::string(8300, 'a');
  // The length is judged from the header alone: 65,537 is one byte over the limit and refused
  // before any body arrives. Letters, a plus sign and an overflowing number share that 413. Where
  // no status is given, zero is expected.
  const Case cases[] = {
      {"partial_header", "POST /gsi/x HTTP/1.1\r\nContent-Le", GsiParse::State::Incomplete},
      {"partial_body", post("/gsi/x", "{}").substr(0, 50), GsiParse::State::Incomplete},
      {"header_over_limit", big_header, GsiParse::State::Reject, 431},
      {"body_over_limit", "POST /gsi/x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", GsiParse::State::Reject, 413},
      {"length_letters", "POST /gsi/x HTTP/1.1\r\nContent-Length: abc\r\n\r\n", GsiParse::State::Reject, 413},
      {"length_plus", "POST /gsi/x HTTP/1.1\r\nContent-Length: +2\r\n\r\n{}", GsiParse::State::Reject, 413},
      {"length_overflow", "POST /gsi/x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       GsiParse::State::Reject, 413},
      {"garbage", "\x01\x02 nonsense\r\n\r\n", GsiParse::State::Close},
      {"no_length_no_body", "POST /gsi/x HTTP/1.1\r\n\r\n", GsiParse::State::Complete},
  };
  for (const auto& c : cases) {
    const GsiParse parsed = parse_gsi_request(c.bytes);
    EXPECT_EQ(parsed.state, c.state) << c.name;
    EXPECT_EQ(parsed.status, c.status) << c.name;
  }
  // `consumed` marks where the next request starts. Cutting the text there yields the second one,
  // and the two counts together must cover every byte.
  const std::string two = post("/gsi/a", "{}") + post("/gsi/b", "[]", "Connection: close\r\n");
  GsiParse first = parse_gsi_request(two);
  ASSERT_EQ(first.state, GsiParse::State::Complete);
  EXPECT_EQ(first.request.target, "/gsi/a");
  EXPECT_EQ(first.request.body, "{}");
  EXPECT_TRUE(first.request.keep_alive);
  GsiParse second = parse_gsi_request(std::string_view(two).substr(first.consumed));
  ASSERT_EQ(second.state, GsiParse::State::Complete);
  EXPECT_EQ(second.request.target, "/gsi/b");
  EXPECT_FALSE(second.request.keep_alive);
  EXPECT_EQ(first.consumed + second.consumed, two.size());
}

TEST(ReceiverAnswers, ThreeLinesAndABlankOne) {
  EXPECT_EQ(gsi_response_text(200, true), kOk);
  EXPECT_EQ(gsi_response_text(431, false),
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(gsi_response_text(500, false), "HTTP/1.1 500 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST_F(ReceiverTest, ServesRawRequestsOverLoopback) {
  const std::uint16_t port = start();
  {
    // Two requests in one write: both answered, in order, on one connection.
    Client c(port);
    ASSERT_TRUE(c.connected());
    // An unknown id is answered with 404 but keeps the connection, unlike the malformed or
    // oversized requests further down, which end it.
    c.send(post("/gsi/cs2", report()) + post("/gsi/nope", report()));
    EXPECT_EQ(c.answers(2), kOk + "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    c.send(post("/gsi/cs2", report()));  // still open
    EXPECT_EQ(c.answers(1), kOk);
  }
  {
    // A body of exactly 65,536 bytes is read whole, in several pieces.
    Client c(port);
    std::string body = R"({"auth":{"token":")" + kToken + R"("},"pad":")";
    // The padding fills up to the largest body allowed; the 2 taken off leaves room for the
    // closing quote and brace. One byte more is refused in the table below.
    body += std::string(65536 - body.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), 65536u);
    const std::string request = post("/gsi/cs2", body);
    // The pause makes it likely that the server sees the request in separate reads and has to wait
    // for the rest.
    c.send(request.substr(0, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.send(request.substr(3000));
    EXPECT_EQ(c.answers(1), kOk);
  }
  // Each of these ends the connection for its own reason: a body or header over the limit, an
  // unreadable length, an HTTP/1.0 request that did not ask for keep-alive, and text that is no
  // HTTP. The last gets no answer, so answers() returns empty when the stream ends.
  const std::pair<std::string, std::string> closing[] = {
      {post("/gsi/cs2", std::string(65537, 'x')),
       "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST /gsi/cs2 HTTP/1.1\r\nContent-Length: 12ab\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST /gsi/cs2 HTTP/1.1\r\nX-Pad: " + std::string(9000, 'p') + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"POST /gsi/cs2 HTTP/1.0\r\nContent-Length: " + std::to_string(report().size()) + "\r\n\r\n" + report(),
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"not http at all\r\n\r\n", ""},
  };
  for (const auto& [request, answer] : closing) {
    Client c(port);
    c.send(request);
    EXPECT_EQ(c.answers(1), answer) << request.substr(0, 60);
    EXPECT_TRUE(c.closed()) << request.substr(0, 60);
  }
  {
    // HTTP/1.0 asking for keep-alive stays open.
    Client c(port);
    c.send("POST /gsi/cs2 HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(report().size()) +
           "\r\n\r\n" + report());
    EXPECT_EQ(c.answers(1), kOk);
    c.send(post("/gsi/cs2", report(), "Connection: close\r\n"));
    EXPECT_EQ(c.answers(1), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  std::lock_guard lock(mutex_);
  // Accepted reports: two on the first connection, the padded one, the HTTP/1.0 one, and two on
  // the last connection. Refused requests add nothing. The server thread still runs, hence the
  // lock above.
  EXPECT_EQ(events_.size(), 6u);
  for (const auto& e : events_) EXPECT_FALSE(e["payload"].contains("auth"));
}

TEST_F(ReceiverTest, MovesToTheNextFreePortAndRewritesOnlyItsOwnFiles) {
  // Occupy a free port P whose next port is free, and prefer it.
  int blocker = -1;
  std::uint16_t p = 0;
  for (int attempt = 0; attempt < 20 && p == 0; ++attempt) {
    blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `addr` is zero here, so the system picks a free one; getsockname then tells
    // which.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::uint16_t candidate = ntohs(addr.sin_port);
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in next = addr;
    next.sin_port = htons(std::uint16_t(candidate + 1));
    // The bound comes first because 65535 + 1 would wrap to 0, and binding to 0 succeeds on some
    // other port. The probe is closed right after, leaving the port for the receiver.
    if (candidate < 65535 && ::bind(probe, reinterpret_cast<sockaddr*>(&next), sizeof next) == 0) p = candidate;
    ::close(probe);
    if (p == 0) ::close(blocker);
  }
  ASSERT_NE(p, 0) << "no free pair of ports";
  ASSERT_EQ(::listen(blocker, 1), 0);

  const fs::path own = registry_.config.installed.at("cs2").cfgPath;
  const fs::path planted = root_ / "important.txt";
  std::ofstream(planted) << "keep me";
  // This record points at a file that is no game configuration. The move must not write there
  // merely because the record names it. The temporary stream above has already closed, so the text
  // is on disk.
  registry_.config.installed["dota"] = Installed{"570", planted.string(), GsiSpec{{"map"}, 0.5f, 0, 30, 5}};
  registry_.config.port = p;

  ::testing::internal::CaptureStdout();
  const std::uint16_t port = start();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::close(blocker);

  EXPECT_EQ(port, p + 1);
  // The new port has to land in three places: the registry in memory, integrations.json, and the
  // game's own file, whose address would otherwise still lead to the old port.
  EXPECT_EQ(registry_.config.port, p + 1);
  const std::string moved = "[Integrations] port " + std::to_string(p) + " was taken; moved to " +
                            std::to_string(p + 1) + " and rewrote the game configs\n";
  const std::string listening = "[Integrations] GSI receiver on 127.0.0.1:" + std::to_string(p + 1) + "\n";
  EXPECT_EQ(out, moved + listening);
  // Nothing in this test wrote that file before, so the move creates it when it is absent.
  EXPECT_EQ(slurp(own),
            gsi_config_text("cs2", std::uint16_t(p + 1), kToken, registry_.config.installed.at("cs2").spec));
  EXPECT_EQ(slurp(planted), "keep me");
  auto saved = parse_integrations_config(slurp(root_ / "integrations.json"));
  ASSERT_TRUE(std::holds_alternative<Config>(saved));
  EXPECT_EQ(std::get<Config>(saved).port, p + 1);

  Client c(port);
  c.send(post("/gsi/cs2", report()));
  EXPECT_EQ(c.answers(1), kOk);
}

}  // namespace
