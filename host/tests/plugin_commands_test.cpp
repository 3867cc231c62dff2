// "plugin:" invocations on the assembled application with the headless
// shell: the permission check and its texts, the plugins' own scopes, and the
// commands answered through the fake desktop services.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "fake_app.h"
#include "shell/plugins/desktop_plugins.h"

namespace {

using namespace velmor;

// Runs the assembled application with four windows, "main" from build() and three made here, so
// that each test can send the same command from windows with different grants. The call() below
// folds an answer into one string, which lets a test compare success and text in a single step.
class PluginCommands : public velmor::testing::FakeAppTest {
 protected:
  void SetUp() override {
    FakeAppTest::SetUp();
    build();
    // Windows made at run time, as the overlays are.
    for (const char* label : {"overlay", "chat-overlay", "updater"}) {
      // A window that is already there is kept, so no label is created twice.
      if (shell().window(label)) continue;
      WindowDefinition def;
      def.label = label;
      shell().create_window(def);
    }
  }

  // Invokes and waits (bounded) for the answer; "ok:<json>" or "error:<text>".
  std::string call(const std::string& window, const std::string& command, Json args = Json::object(),
                   std::string origin = std::string(kAssetOrigin)) {
    // The base class must be named, because this call() hides the inherited one and would
    // otherwise be the only candidate.
    const RecordedAnswer answer = FakeAppTest::call(command, std::move(args), window, std::move(origin));
    return (answer.ok ? "ok:" : "error:") + answer.body;
  }
};

TEST_F(PluginCommands, AnswerTheCheckAndTheScopesWithTheirTexts) {
  struct Case {
    const char* window;
    const char* command;
    const char* args;
    std::string expected;
    // A row that gives no fifth value comes from the app's own page; one that does comes from a
    // foreign origin.
    const char* origin = "velmor-app://localhost";
  };
  // A shell program is chosen by its name in the scope, never by its path: "wireguard-pf64" gets
  // as far as being started, while the full path of the same program is refused. "ping" is known
  // but its entry allows no arguments. The host of an http pattern must match whole, so
  // localhost.example.com doesn't pass for localhost. A name that passes the check may still have
  // no handler, as scope-app-index shows.
  const Case cases[] = {
      {"main", "plugin:window|unminimize", "{}", "error:Command plugin:window|unminimize not allowed by ACL"},
      {"chat-overlay", "plugin:window|set_focus", "{}", "error:Command plugin:window|set_focus not allowed by ACL"},
      {"chat-overlay", "plugin:window|start_dragging", "{}", "ok:null"},
      {"chat-overlay", "plugin:shell|open", R"({"path":"https://example.com/"})",
       "error:Command plugin:shell|open not allowed by ACL"},
      {"updater", "plugin:event|listen", R"({"event":"update-status"})",
       "error:Command plugin:event|listen not allowed by ACL"},
      {"main", "plugin:window|is_visible", "{}", "error:Command plugin:window|is_visible not allowed by ACL",
       "http://127.0.0.1:8000"},
      {"main", "plugin:nope|thing", "{}", "error:Command plugin:nope|thing not found"},
      {"main", "plugin:window", "{}", "error:Command plugin:window not found"},
      {"main", "plugin:fs|scope-app-index", "{}", "error:Command plugin:fs|scope-app-index not found"},
      {"main", "plugin:menu|new", "{}", "error:Command plugin:menu|new is not supported on this platform"},
      {"main", "plugin:fs|read_text_file", R"({"path":"/etc/hostname"})",
       "error:Path /etc/hostname is not allowed by the file-system scope"},
      {"main", "plugin:fs|exists", R"({"path":"/tmp/velmor-plugin-commands"})",
       "error:Path /tmp/velmor-plugin-commands is not allowed by the file-system scope"},
      {"main", "plugin:shell|execute", R"({"program":"bash","args":[]})",
       "error:Program bash is not allowed by the shell scope"},
      {"main", "plugin:shell|execute", R"({"program":"C:\\Program Files\\WireGuard\\wireguard.exe"})",
       "error:Program C:\\Program Files\\WireGuard\\wireguard.exe is not allowed by the shell scope"},
      {"overlay", "plugin:shell|execute", R"({"program":"ping","args":["-c","1","127.0.0.1"]})",
       "error:Program ping takes no arguments"},
      {"main", "plugin:shell|execute", R"({"program":"wireguard-pf64"})",
       "error:Failed to run C:\\Program Files\\WireGuard\\wireguard.exe: No such file or directory"},
      {"main", "plugin:shell|open", R"({"path":"file:///etc/passwd"})",
       "error:Opening file:///etc/passwd is not allowed by the shell's open rule"},
      {"main", "plugin:http|fetch", R"({"clientConfig":{"url":"http://10.1.2.3/"}})",
       "error:The address http://10.1.2.3/ is not allowed by the http scope"},
      {"main", "plugin:http|fetch", R"({"clientConfig":{"url":"http://localhost.example.com/"}})",
       "error:The address http://localhost.example.com/ is not allowed by the http scope"},
      {"main", "plugin:http|fetch", R"({"clientConfig":{"url":"ftp://127.0.0.1/"}})",
       "error:Not an http or https address: ftp://127.0.0.1/"},
      {"main", "plugin:http|fetch", R"({"clientConfig":{"url":"https://example.com/a?b"}})", "ok:1"},
      {"main", "plugin:window|set_size", R"({"width":-5,"height":10})",
       "error:invalid args `width` for command `set_size`: expected a positive size"},
      {"main", "plugin:window|set_fullscreen", "{}",
       "error:invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key value"},
      {"main", "plugin:window|set_fullscreen", R"({"value":"yes"})",
       "error:invalid args `value` for command `set_fullscreen`: expected a boolean, got the string \"yes\""},
      {"main", "plugin:os|platform", "{}", "ok:\"linux\""},
      {"main", "plugin:app|version", "{}", "ok:\"1.7.21\""},
      {"chat-overlay", "plugin:app|version", "{}", "ok:\"1.7.21\""},
  };
  // The rows run in order on one application, which "ok:1" relies on: the refused fetches before
  // it took no id. A fetch only prepares the request and answers its id, so no row contacts
  // example.com; sending is a command of its own.
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.window, c.command, Json::parse(c.args), c.origin), c.expected) << c.window << " " << c.command;
  }
  // Only the permitted target reached the system's handler.
  EXPECT_EQ(shell().fake_services().opened, std::vector<std::string>{});
  EXPECT_EQ(call("main", "plugin:shell|open", {{"path", "https://example.com/x"}}), "ok:null");
  EXPECT_EQ(shell().fake_services().opened, std::vector<std::string>{"https://example.com/x"});
}

TEST_F(PluginCommands, WindowAndWebviewCommandsActOnTheCallingWindow) {
  FakeWindow& main = *shell().window("main");
  // Sizes from the page are logical and the window's geometry is in pixels. At scale 2, 900
  // becomes 1800 and 650.5 becomes 1301, so the fraction must survive until after the
  // multiplication.
  main.set_scale_factor(2);
  EXPECT_EQ(call("main", "plugin:window|set_size", {{"width", 900}, {"height", 650.5}}), "ok:null");
  EXPECT_EQ(main.geometry().width, 1800u);
  EXPECT_EQ(main.geometry().height, 1301u);
  EXPECT_EQ(call("main", "plugin:window|toggle_maximize"), "ok:null");
  EXPECT_EQ(call("main", "plugin:window|is_maximized"), "ok:true");
  EXPECT_EQ(call("main", "plugin:window|set_fullscreen", {{"value", true}}), "ok:null");
  EXPECT_EQ(call("main", "plugin:window|is_fullscreen"), "ok:true");
  // The zoom is kept as a fraction and compared exactly, which works because 1.25 has an exact
  // binary form.
  EXPECT_EQ(call("main", "plugin:webview|set_webview_zoom", {{"value", 1.25}}), "ok:null");
  EXPECT_EQ(main.zoom(), 1.25);
  EXPECT_EQ(call("overlay", "plugin:window|set_ignore_cursor_events", {{"value", true}}), "ok:null");
  EXPECT_TRUE(shell().window("overlay")->ignores_cursor());
  // A window command may name another window.
  EXPECT_EQ(call("main", "plugin:window|hide", {{"label", "overlay"}}), "ok:null");
  EXPECT_EQ(call("main", "plugin:window|is_visible", {{"label", "overlay"}}), "ok:false");
  // Close goes through the close request, as from the frame: with close to
  // tray off, "main" closes and the program ends.
  EXPECT_EQ(call("main", "plugin:window|close"), "ok:null");
  // The window object outlives its closing, so the reference taken at the start can still be
  // asked.
  EXPECT_TRUE(main.closed());
  EXPECT_EQ(shell().pump(), 0);
}

TEST_F(PluginCommands, DeepLinkQueryPassesTheCheckOfEachWindow) {
  shell().hand_over({{"/usr/bin/velmor", "velmor://dm/42"}, "/"});
  // The hand-over is followed by a pump, so that the link has been taken in before the windows ask
  // for it.
  shell().pump();
  const std::string refused = "error:Command plugin:deep-link|get_current not allowed by ACL";
  // "main" and "overlay" both get the link, so reading it does not use it up for the next window.
  const std::pair<const char*, std::string> cases[] = {
      {"main", R"(ok:["velmor://dm/42"])"},
      {"overlay", R"(ok:["velmor://dm/42"])"},
      {"chat-overlay", refused},
      {"updater", refused},
  };
  for (const auto& [window, expected] : cases) {
    EXPECT_EQ(call(window, "plugin:deep-link|get_current"), expected) << window;
  }
  // The window is granted the command, but the page is not the app's, and the refusal has the same
  // text as for a window without the grant.
  EXPECT_EQ(call("main", "plugin:deep-link|get_current", Json::object(), "http://127.0.0.1:8000"), refused);
  EXPECT_EQ(call("main", "plugin:deep-link|register", {{"protocol", "velmor"}}),
            "error:Command plugin:deep-link|register not allowed by ACL");
}

TEST_F(PluginCommands, LaunchAtLoginSharesTheAutostartEntryWithTheDesktopPreference) {
  // The plugin's commands and the desktop preference work on this one file. Whatever one side or
  // one window switches, the other must see, which is why the calls below alternate between them.
  const auto entry = root_ / "config" / "autostart" / "com.velmor.app.desktop";
  EXPECT_EQ(call("main", "plugin:autostart|is_enabled"), "ok:false");
  EXPECT_EQ(call("overlay", "plugin:autostart|enable"), "ok:null");
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_EQ(call("main", "plugin:autostart|is_enabled"), "ok:true");
  EXPECT_EQ(call("main", "get_autostart_enabled"), "ok:true");
  EXPECT_EQ(call("main", "plugin:autostart|disable"), "ok:null");
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(call("main", "plugin:autostart|disable"), "ok:null");  // already off
  EXPECT_EQ(call("main", "set_autostart_enabled", {{"enabled", true}}), "ok:null");
  EXPECT_EQ(call("main", "plugin:autostart|is_enabled"), "ok:true");
  EXPECT_EQ(call("chat-overlay", "plugin:autostart|enable"),
            "error:Command plugin:autostart|enable not allowed by ACL");
  // A failure of the entry's folder is answered as its text.
  std::filesystem::remove_all(root_ / "config");
  // The old folder had to go first, because the earlier enable had created it where this file is
  // to stand.
  velmor::testing::spit(root_ / "config" / "autostart", "a file where the folder belongs");
  const std::string failed = call("main", "plugin:autostart|enable");
  // The rest of the message comes from the system, so only the prefix and the name of the folder
  // are checked.
  EXPECT_TRUE(failed.starts_with("error:") && failed.find("autostart") != std::string::npos) << failed;
  EXPECT_TRUE(call("main", "plugin:autostart|is_enabled").starts_with("error:"));
}

TEST_F(PluginCommands, EventsReachOnlyThePagesThatListen) {
  // The answer carries the id of the listener after "ok:", which the unlisten call below has to
  // give back as a number.
  const std::string id = call("overlay", "plugin:event|listen", {{"event", "overlay://speaking"}});
  ASSERT_TRUE(id.starts_with("ok:")) << id;
  EXPECT_TRUE(shell().listens("overlay", "overlay://speaking"));
  EXPECT_FALSE(shell().listens("main", "overlay://speaking"));
  EXPECT_EQ(call("main", "plugin:event|emit", {{"event", "overlay://speaking"}, {"payload", {{"id", 7}}}}), "ok:null");
  // Asserted, because back() on an empty list would be undefined.
  ASSERT_FALSE(shell().events().empty());
  EXPECT_EQ(shell().events().back().event, "overlay://speaking");
  EXPECT_EQ(shell().events().back().payload, (Json{{"id", 7}}));
  // The blank and the exclamation mark are both outside the permitted characters; the name is
  // refused before any event is recorded.
  EXPECT_EQ(call("main", "plugin:event|emit", {{"event", "bad name!"}}),
            "error:invalid args `event` for command `emit`: event names may hold only letters, digits, `-`, `/`, "
            "`:` and `_`");
  EXPECT_EQ(call("overlay", "plugin:event|unlisten",
                 {{"event", "overlay://speaking"}, {"eventId", std::stoll(id.substr(3))}}),
            "ok:null");
  EXPECT_FALSE(shell().listens("overlay", "overlay://speaking"));
  call("overlay", "plugin:event|listen", {{"event", "a"}});
  // A page that is loaded anew has lost its handlers, so the shell must forget what the old page
  // listened to without an unlisten call.
  shell().page_reset("overlay");
  EXPECT_FALSE(shell().listens("overlay", "a"));
}

TEST_F(PluginCommands, GlobalShortcutsBelongToTheRegisteringWindow) {
  // Shortcuts are brought to one spelling before they are grabbed or compared. "shift+backquote",
  // "Shift+Backquote" and "Shift+`" are therefore the same shortcut in the calls below.
  EXPECT_EQ(call("main", "plugin:global-shortcut|register", {{"shortcut", "shift+backquote"}}), "ok:null");
  EXPECT_EQ(shell().fake_services().grabbed, std::vector<std::string>{"Shift+Backquote"});
  // Registering again from the same window is accepted, while another window is refused even with
  // another spelling.
  EXPECT_EQ(call("main", "plugin:global-shortcut|register", {{"shortcut", "Shift+Backquote"}}), "ok:null");
  EXPECT_EQ(call("overlay", "plugin:global-shortcut|register", {{"shortcuts", {"Shift+`"}}}),
            "error:Shortcut Shift+Backquote is already registered");
  EXPECT_EQ(call("main", "plugin:global-shortcut|register", {{"shortcut", "Ctrl+Nope"}}),
            "error:invalid args `shortcut` for command `register`: \"Ctrl+Nope\" is not a keyboard shortcut");
  shell().fake_services().press("Shift+Backquote", GlobalShortcuts::State::Pressed);
  ASSERT_FALSE(shell().events().empty());
  // The key press is sent to the window that registered the shortcut, not to all windows.
  EXPECT_EQ(shell().events().back().target, std::optional<std::string>("main"));
  EXPECT_EQ(shell().events().back().payload, (Json{{"shortcut", "Shift+Backquote"}, {"state", "Pressed"}}));
  // One unregister releases the grab although the shortcut was registered twice, so registrations
  // are not counted.
  EXPECT_EQ(call("main", "plugin:global-shortcut|unregister", {{"shortcut", "Shift+Backquote"}}), "ok:null");
  EXPECT_TRUE(shell().fake_services().grabbed.empty());

  // Modifiers are matched without regard to case, CommandOrControl becomes Ctrl on this platform,
  // and Digit1 is shortened to 1. Only the first element spells out std::pair; the others take its
  // type.
  for (auto [text, canonical] : {std::pair{"F8", "F8"},
                                 {"ctrl+alt+k", "Ctrl+Alt+K"},
                                 {"CommandOrControl+Digit1", "Ctrl+1"},
                                 {"Super+ArrowUp", "Super+ArrowUp"}}) {
    EXPECT_EQ(canonical_accelerator(text), std::optional<std::string>(canonical)) << text;
  }
  // Refused are an empty text, a missing key after the plus, modifiers alone, a function key
  // beyond the known ones and two keys at once.
  for (const char* bad : {"", "Ctrl+", "Ctrl+Shift", "F25", "A+B"})
    EXPECT_EQ(canonical_accelerator(bad), std::nullopt) << bad;
}

TEST_F(PluginCommands, NotificationsAndDialogsGoThroughTheDesktopServices) {
  EXPECT_EQ(call("main", "plugin:notification|is_permission_granted"), "ok:true");
  EXPECT_EQ(call("main", "plugin:notification|notify",
                 {{"options", {{"title", "Ada"}, {"body", "hi"}, {"icon", "https://x/a.png"}, {"group", "m1"}}}}),
            "ok:null");
  // Taken by reference, so that the switches set below reach the services the application uses and
  // not a copy.
  auto& services = shell().fake_services();
  ASSERT_EQ(services.notifications.size(), 1u);
  EXPECT_EQ(services.notifications[0].title, "Ada");
  EXPECT_EQ(services.notifications[0].icon, std::nullopt);  // remote pictures are not fetched
  EXPECT_EQ(services.notifications[0].group, std::optional<std::string>("m1"));
  services.notifications_available = false;
  EXPECT_EQ(call("main", "plugin:notification|request_permission"), "ok:\"denied\"");

  // No title is given, so the dialog falls back to the program's name, as the next line checks.
  EXPECT_EQ(call("main", "plugin:dialog|message", {{"message", "Sure?"}, {"buttons", "YesNo"}}), "ok:true");
  EXPECT_EQ(services.messages.back().title, "Velmor");
  services.picked = std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"};
  EXPECT_EQ(call("main", "plugin:dialog|open", {{"options", {{"multiple", true}}}}),
            R"(ok:["/tmp/a.txt","/tmp/b.txt"])");
  // Without a choice the fake stands for a user who cancels, which is answered with null and not
  // with an error.
  services.picked.reset();
  EXPECT_EQ(call("main", "plugin:dialog|save"), "ok:null");
}

// A loopback HTTP server that answers each request from a fixed table.
class LoopbackServer {
 public:
  // Port 0 lets the system choose a free port, so servers can run side by side. The acceptor
  // listens once it is constructed, so port() is valid and clients may connect before the thread
  // reaches its first accept.
  LoopbackServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    // Started in the constructor's body, when all members exist, including the flags declared
    // after thread_. Connections are served one at a time, and the socket closes at the end of
    // each round.
    thread_ = std::thread([this] {
      for (;;) {
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        // The flag is looked at after accept because the destructor's wake-up arrives as an
        // ordinary connection, which must end the loop and not be answered or counted.
        if (ec || stopping_) return;
        std::string request;
        char buf[4096];
        // A request may come in several pieces, so reading goes on until the blank line that ends
        // the headers. A body is not waited for; the requests sent here have none.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
          if (ec) break;
          request.append(buf, n);
        }
        // Counted before the answer is written, so a client that has its answer finds its request
        // in the count.
        ++requests_;
        // Takes the text between the first two spaces. In "GET /hello HTTP/1.1" they are at 3 and
        // 10, so it starts at 4 and is 10 - 3 - 1 = 6 characters long. The search for the second
        // space starts at 4, which fits a method of three letters.
        const std::string path = request.substr(request.find(' ') + 1, request.find(' ', 4) - request.find(' ') - 1);
        std::string response;
        // Points to an address outside the scope of the http commands, so following it must be
        // refused.
        if (path == "/away") {
          response = "HTTP/1.1 302 Found\r\nLocation: http://10.255.255.1/x\r\nContent-Length: 0\r\n\r\n";
        } else if (path == "/hop") {
          response = "HTTP/1.1 302 Found\r\nLocation: /hello\r\nContent-Length: 0\r\n\r\n";
        } else {
          response = "HTTP/1.1 200 OK\r\nX-Test: yes\r\nContent-Length: 5\r\n\r\nhello";
        }
        boost::asio::write(socket, boost::asio::buffer(response), ec);
      }
    });
  }
  // The thread is normally blocked in accept. The flag is set first and a connection is then made
  // to wake it; without that connection join would wait for ever. Connecting with an error code
  // keeps the destructor from throwing.
  ~LoopbackServer() {
    stopping_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  int requests() const { return requests_; }

 private:
  boost::asio::io_context io_;
  // Must stay after io_, which it is built on and which has to outlive it.
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
};

TEST_F(PluginCommands, HttpFetchSendsOnlyWithinItsScope) {
  LoopbackServer server;
  // Fetch prepares the request and answers an id, and fetch_send sends it. A refusal of the first
  // step is passed back as it is, so the caller can compare either text.
  auto send = [&](const std::string& url) {
    const std::string rid =
        call("main", "plugin:http|fetch", {{"clientConfig", {{"url", url}, {"headers", {{"A", "1"}}}}}});
    if (!rid.starts_with("ok:")) return rid;
    return call("main", "plugin:http|fetch_send", {{"rid", std::stoll(rid.substr(3))}});
  };
  const std::string base = ":" + std::to_string(server.port());
  // "localhost" is reached on loopback; a same-origin redirect is followed.
  for (const std::string& url : {"http://localhost" + base + "/hop", "http://127.0.0.1" + base + "/hello"}) {
    const std::string sent = send(url);
    ASSERT_TRUE(sent.starts_with("ok:")) << url << " " << sent;
    const Json response = Json::parse(sent.substr(3));
    EXPECT_EQ(response["status"], 200);
    EXPECT_EQ(response["statusText"], "OK");
    // The address reported is the one that answered in the end: a request for /hop ends at /hello.
    EXPECT_TRUE(std::string(response["url"]).ends_with("/hello")) << response;
    EXPECT_NE(response["headers"].dump().find(R"(["X-Test","yes"])"), std::string::npos);
    // The body comes in base64; "aGVsbG8=" is "hello".
    EXPECT_EQ(call("main", "plugin:http|fetch_read_body", {{"rid", response["rid"]}}), "ok:\"aGVsbG8=\"");
  }
  const int before = server.requests();
  // The starting address is within the scope and the redirect's target is not, so the scope has to
  // be applied again at each hop. The text names the target, not the address that was asked for.
  EXPECT_EQ(send("http://127.0.0.1" + base + "/away"),
            "error:The address http://10.255.255.1/x is not allowed by the http scope");
  EXPECT_EQ(server.requests(), before + 1);  // the redirect target was never contacted
  // An id that was never given out is answered with an error of its own.
  EXPECT_EQ(call("main", "plugin:http|fetch_send", {{"rid", 999}}), "error:No request under id 999");
}

// A loopback HTTP server that records each request and answers it from a
// route function; "/stall" holds its answer until the server goes.
class RecordingServer {
 public:
  // One request as it arrived. Lower-case names let the tests look up a header however the client
  // wrote it.
  struct Seen {
    std::string method, path, body;
    std::map<std::string, std::string> headers;  // names in lower case
  };
  using Route = std::function<std::string(const std::string& path)>;

  explicit RecordingServer(Route route)
      : route_(std::move(route)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    // One thread serves one connection at a time. While it holds "/stall" nothing else is served,
    // so a test must not expect another answer from the same server after that.
    thread_ = std::thread([this] {
      for (;;) {
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec || stopping_) return;
        Seen seen = read_request(socket);
        {
          // The request is recorded before it is answered, so a test that has the answer will find
          // it in seen(). Notifying wakes wait_for().
          std::lock_guard lock(mutex_);
          seen_.push_back(seen);
          changed_.notify_all();
        }
        if (seen.path == "/stall") {
          std::unique_lock lock(mutex_);
          // Waits with the socket open and silent. The predicate covers a stop that came before
          // the wait as well as wake-ups without cause.
          changed_.wait(lock, [this] { return stopping_.load(); });
          return;
        }
        boost::asio::write(socket, boost::asio::buffer(route_(seen.path)), ec);
      }
    });
  }
  ~RecordingServer() {
    {
      // The flag changes under the mutex so that a stalled thread can't miss the signal between
      // testing the flag and going to sleep. The connection below serves the other case, a thread
      // blocked in accept.
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  // Returns a copy made under the lock, since the server's thread may still be adding to the list.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits (bounded) until `count` requests came in.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Returns true as soon as enough requests have come, at once if they already had, and false
    // after ten seconds.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
  }

 private:
  static Seen read_request(boost::asio::ip::tcp::socket& socket) {
    std::string data;
    char buf[4096];
    boost::system::error_code ec;
    // Reads until the end of the headers has been seen. The last piece may already hold the start
    // of the body, which is picked up from the same buffer further down.
    while (data.find("\r\n\r\n") == std::string::npos) {
      const std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      data.append(buf, n);
    }
    Seen seen;
    const auto head_end = data.find("\r\n\r\n");
    std::istringstream head(data.substr(0, head_end));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    // The request line is split at its blanks; the version that follows is not needed.
    first >> seen.method >> seen.path;
    while (std::getline(head, line)) {
      // getline removes only the line feed, so the carriage return has to be taken off or it would
      // end up in the value.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // The cast is needed because tolower is undefined for the negative values a plain char may
      // have.
      for (char& ch : name) ch = char(std::tolower((unsigned char)ch));
      seen.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    // The 4 steps over the two line breaks that end the headers.
    seen.body = head_end == std::string::npos ? "" : data.substr(head_end + 4);
    // Without a Content-Length the body is taken to be complete as it is. With one, the loop reads
    // on until that many bytes are there or the client closes.
    const std::size_t length = seen.headers.contains("content-length") ? std::stoul(seen.headers["content-length"]) : 0;
    while (seen.body.size() < length) {
      const std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      seen.body.append(buf, n);
    }
    return seen;
  }

  Route route_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  // Declared before the mutex, the list and the flag it works with. That holds because the thread
  // starts in the constructor's body and is joined in the destructor's, while all of them exist.
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
  std::atomic<bool> stopping_{false};
};

std::string answer_ok(const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"; }

// Redirects to another origin lose the credentials; 303, and 301/302 after
// POST, go on as GET without body; 307 keeps method and body.
TEST_F(PluginCommands, HttpRedirectsDropCredentialsAcrossOriginsAsBrowsersDo) {
  // Declared before the first server, whose route refers to it. Locals go in reverse order, so the
  // first server's thread has been joined before this one is destroyed.
  RecordingServer other(answer_ok);
  RecordingServer first([&](const std::string& path) {
    // The status is part of the path: "/302/other" gives "302". For "/land" the value is computed
    // but not used.
    const std::string status = path.substr(1, 3);
    // The same origin is named by a relative Location, another one by a full address with a
    // different port. The port alone makes it another origin.
    const std::string location = path.ends_with("/same") ? "/land" : other.origin() + "/land";
    if (path == "/land") return answer_ok(path);
    return "HTTP/1.1 " + status + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
  });
  struct Case {
    const char* method;
    const char* path;  // on the first server: /<status>/<same or other>
    const char* landed_method;
    bool body_kept;  // with its Content-Type
    bool credentials_kept;
  };
  // The PUT rows set the limits of the rule: 302 leaves a PUT and its body alone, while 303 turns
  // it into a GET. The two rows with /same keep the credentials, so it is the change of origin and
  // not the redirect that removes them.
  const Case cases[] = {
      {"POST", "/302/other", "GET", false, false}, {"POST", "/301/other", "GET", false, false},
      {"PUT", "/303/other", "GET", false, false},  {"POST", "/307/other", "POST", true, false},
      {"PUT", "/308/other", "PUT", true, false},   {"POST", "/302/same", "GET", false, true},
      {"PUT", "/302/same", "PUT", true, true},     {"GET", "/302/other", "GET", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const Json headers = {{"Authorization", "Bearer secret"},
                          {"Cookie", "session=1"},
                          {"Proxy-Authorization", "Basic eDp5"},
                          {"Content-Type", "text/plain"},
                          {"X-Kept", "yes"}};
    Json config = {{"url", first.origin() + c.path}, {"method", c.method}, {"headers", headers}};
    // A GET is sent without data, so its empty body at the end says nothing about the redirect.
    if (std::string(c.method) != "GET") config["data"] = "payload";
    const std::string rid = call("main", "plugin:http|fetch", {{"clientConfig", config}});
    ASSERT_TRUE(rid.starts_with("ok:")) << rid;
    const std::string sent = call("main", "plugin:http|fetch_send", {{"rid", std::stoll(rid.substr(3))}});
    ASSERT_TRUE(sent.starts_with("ok:")) << sent;
    EXPECT_EQ(Json::parse(sent.substr(3))["status"], 200);

    // With /same the first server records both the redirected request and the landing; with /other
    // the landing is at the second one.
    RecordingServer& landing = std::string(c.path).ends_with("/same") ? first : other;
    const auto seen = landing.seen();
    ASSERT_FALSE(seen.empty());
    // Requests of earlier cases stay in the list, so the last one belongs to this case. The list
    // is a local copy, which keeps the reference valid.
    const RecordingServer::Seen& land = seen.back();
    EXPECT_EQ(land.path, "/land");
    EXPECT_EQ(land.method, c.landed_method);
    EXPECT_EQ(land.body, c.body_kept ? "payload" : "");
    // Content-Type describes the body and must go when the body goes. The GET row is left out
    // because it had the header without a body from the start.
    if (std::string(c.method) != "GET") EXPECT_EQ(land.headers.contains("content-type"), c.body_kept);
    for (const char* name : {"authorization", "cookie", "proxy-authorization"}) {
      EXPECT_EQ(land.headers.contains(name), c.credentials_kept) << name;
    }
    // An ordinary header survives every redirect, which shows that the credentials are taken out
    // singly and the headers are not simply discarded.
    EXPECT_EQ(land.headers.count("x-kept"), 1u);
  }
}

// The HTTP plugin on its own, with a short time-out for unread bodies.
class HttpPluginAlone : public velmor::testing::FakeAppTest {
 protected:
  void SetUp() override {
    FakeAppTest::SetUp();
    build();
    scope_.allow = {Json{{"url", "http://127.0.0.1:*"}}};
    plugin_ = make_http_plugin(std::chrono::milliseconds(50));
  }
  void TearDown() override {
    // The plugin goes before the application whose shell it was called with.
    plugin_.reset();
    FakeAppTest::TearDown();
  }
  // Runs a command of the plugin; the answer, once it came, as "ok:<json>" or
  // "error:<text>".
  std::future<std::string> start(const std::string& command, Json args, const std::string& label = "main") {
    // Shared with the responder, since the answer may come after this function has returned. It
    // can be given only once: a second set_value would throw.
    auto promise = std::make_shared<std::promise<std::string>>();
    PluginCall c;
    c.plugin = "http";
    c.command = command;
    c.invoke = "plugin:http|" + command;
    // Only the address of the scope is passed on, so scope_ has to live as long as a request may
    // use it.
    c.scopes = {&scope_};
    c.invocation.args = std::move(args);
    c.invocation.window_label = label;
    c.invocation.responder =
        Responder([promise](bool ok, std::string body) { promise->set_value((ok ? "ok:" : "error:") + body); });
    try {  // as the router answers what a handler throws
      // True means that the plugin knows the command. It says nothing about the result, which
      // comes through the responder.
      EXPECT_TRUE(plugin_->handle_command(shell(), c));
    } catch (const std::exception& e) {
      c.reject(e.what());
    }
    return promise->get_future();
  }
  std::string run(const std::string& command, Json args, const std::string& label = "main") {
    auto answer = start(command, std::move(args), label);
    // A lost answer becomes a text that fails the comparison, instead of a test that never ends.
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "<no answer>";
    return answer.get();
  }
  // fetch + fetch_send; the body's id.
  Json send(const std::string& url, const std::string& label = "main") {
    const std::string rid = run("fetch", {{"clientConfig", {{"url", url}}}}, label);
    const std::string sent = run("fetch_send", {{"rid", std::stoll(rid.substr(3))}}, label);
    EXPECT_TRUE(sent.starts_with("ok:")) << sent;
    // The body is deliberately left unread and only its id returned. After a failed request the
    // result is a JSON null.
    return sent.starts_with("ok:") ? Json::parse(sent.substr(3))["rid"] : Json();
  }

  acl::ResolvedScope scope_;
  std::unique_ptr<Plugin> plugin_;
};

TEST_F(HttpPluginAlone, UnreadBodiesGoWithTheirPageOrAfterTheTimeOut) {
  RecordingServer server(answer_ok);
  // With an hour to go the time-out can't interfere, so a missing body can only be the work of the
  // page reset.
  plugin_ = make_http_plugin(std::chrono::hours(1));
  const Json of_main = send(server.origin() + "/a", "main");
  const Json of_overlay = send(server.origin() + "/b", "overlay");
  plugin_->on_page_reset(shell(), "main");
  EXPECT_EQ(run("fetch_read_body", {{"rid", of_main}}), "error:No response body under id " + of_main.dump());
  // The reset of "main" must leave the other window's body alone; "b2s=" is base64 for "ok".
  EXPECT_EQ(run("fetch_read_body", {{"rid", of_overlay}}, "overlay"), "ok:\"b2s=\"");

  // Well past the time-out, even on a busy machine.
  plugin_ = make_http_plugin(std::chrono::milliseconds(20));
  const Json late = send(server.origin() + "/c");
  // 1500 ms is 75 times the time-out of 20 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(run("fetch_read_body", {{"rid", late}}), "error:No response body under id " + late.dump());
}

// At exit a request on its way is cancelled and answered before the plugin
// lets the program go on; later requests are refused.
TEST_F(HttpPluginAlone, ExitCancelsAndJoinsRunningRequests) {
  RecordingServer server(answer_ok);
  const std::string rid = run("fetch", {{"clientConfig", {{"url", server.origin() + "/stall"}}}});
  // Uses start() and not run(), because "/stall" gives no answer while the server lives and run()
  // would wait out its ten seconds.
  auto answer = start("fetch_send", {{"rid", std::stoll(rid.substr(3))}});
  // The request must have reached the server first; otherwise on_exit() might find nothing on its
  // way to cancel.
  ASSERT_TRUE(server.wait_for(1));
  // Prepared but not sent, so that there is an id which was valid before the exit. Below it has to
  // be unknown.
  const std::string waiting = run("fetch", {{"clientConfig", {{"url", server.origin() + "/a"}}}});
  plugin_->on_exit(shell());
  // A wait of zero only looks: the answer must have been given by the time on_exit() returned, not
  // soon after.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "error:The request was cancelled");
  EXPECT_EQ(run("fetch_send", {{"rid", std::stoll(waiting.substr(3))}}),
            "error:No request under id " + waiting.substr(3));
}

}  // namespace
