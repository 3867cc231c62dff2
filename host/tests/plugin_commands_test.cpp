// "plugin:" invocations on the assembled application with the headless
// shell: the permission check and its texts, the plugins' own scopes, and the
// commands answered through the fake desktop services.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <thread>

#include "fake_app.h"
#include "shell/plugins/desktop_plugins.h"

namespace {

using namespace velmor;

class PluginCommands : public velmor::testing::FakeAppTest {
 protected:
  void SetUp() override {
    FakeAppTest::SetUp();
    build();
    // Windows made at run time, as the overlays are.
    for (const char* label : {"overlay", "chat-overlay", "updater"}) {
      if (shell().window(label)) continue;
      WindowDefinition def;
      def.label = label;
      shell().create_window(def);
    }
  }

  // Invokes and waits (bounded) for the answer; "ok:<json>" or "error:<text>".
  std::string call(const std::string& window, const std::string& command, Json args = Json::object(),
                   std::string origin = std::string(kAssetOrigin)) {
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
    const char* origin = "velmor-app://localhost";
  };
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
  main.set_scale_factor(2);
  EXPECT_EQ(call("main", "plugin:window|set_size", {{"width", 900}, {"height", 650.5}}), "ok:null");
  EXPECT_EQ(main.geometry().width, 1800u);
  EXPECT_EQ(main.geometry().height, 1301u);
  EXPECT_EQ(call("main", "plugin:window|toggle_maximize"), "ok:null");
  EXPECT_EQ(call("main", "plugin:window|is_maximized"), "ok:true");
  EXPECT_EQ(call("main", "plugin:window|set_fullscreen", {{"value", true}}), "ok:null");
  EXPECT_EQ(call("main", "plugin:window|is_fullscreen"), "ok:true");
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
  EXPECT_TRUE(main.closed());
  EXPECT_EQ(shell().pump(), 0);
}

TEST_F(PluginCommands, DeepLinkQueryPassesTheCheckOfEachWindow) {
  shell().hand_over({{"/usr/bin/velmor", "velmor://dm/42"}, "/"});
  shell().pump();
  const std::string refused = "error:Command plugin:deep-link|get_current not allowed by ACL";
  const std::pair<const char*, std::string> cases[] = {
      {"main", R"(ok:["velmor://dm/42"])"},
      {"overlay", R"(ok:["velmor://dm/42"])"},
      {"chat-overlay", refused},
      {"updater", refused},
  };
  for (const auto& [window, expected] : cases) {
    EXPECT_EQ(call(window, "plugin:deep-link|get_current"), expected) << window;
  }
  EXPECT_EQ(call("main", "plugin:deep-link|get_current", Json::object(), "http://127.0.0.1:8000"), refused);
  EXPECT_EQ(call("main", "plugin:deep-link|register", {{"protocol", "velmor"}}),
            "error:Command plugin:deep-link|register not allowed by ACL");
}

TEST_F(PluginCommands, LaunchAtLoginSharesTheAutostartEntryWithTheDesktopPreference) {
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
  velmor::testing::spit(root_ / "config" / "autostart", "a file where the folder belongs");
  const std::string failed = call("main", "plugin:autostart|enable");
  EXPECT_TRUE(failed.starts_with("error:") && failed.find("autostart") != std::string::npos) << failed;
  EXPECT_TRUE(call("main", "plugin:autostart|is_enabled").starts_with("error:"));
}

TEST_F(PluginCommands, EventsReachOnlyThePagesThatListen) {
  const std::string id = call("overlay", "plugin:event|listen", {{"event", "overlay://speaking"}});
  ASSERT_TRUE(id.starts_with("ok:")) << id;
  EXPECT_TRUE(shell().listens("overlay", "overlay://speaking"));
  EXPECT_FALSE(shell().listens("main", "overlay://speaking"));
  EXPECT_EQ(call("main", "plugin:event|emit", {{"event", "overlay://speaking"}, {"payload", {{"id", 7}}}}), "ok:null");
  ASSERT_FALSE(shell().events().empty());
  EXPECT_EQ(shell().events().back().event, "overlay://speaking");
  EXPECT_EQ(shell().events().back().payload, (Json{{"id", 7}}));
  EXPECT_EQ(call("main", "plugin:event|emit", {{"event", "bad name!"}}),
            "error:invalid args `event` for command `emit`: event names may hold only letters, digits, `-`, `/`, "
            "`:` and `_`");
  EXPECT_EQ(call("overlay", "plugin:event|unlisten",
                 {{"event", "overlay://speaking"}, {"eventId", std::stoll(id.substr(3))}}),
            "ok:null");
  EXPECT_FALSE(shell().listens("overlay", "overlay://speaking"));
  call("overlay", "plugin:event|listen", {{"event", "a"}});
  shell().page_reset("overlay");
  EXPECT_FALSE(shell().listens("overlay", "a"));
}

TEST_F(PluginCommands, GlobalShortcutsBelongToTheRegisteringWindow) {
  EXPECT_EQ(call("main", "plugin:global-shortcut|register", {{"shortcut", "shift+backquote"}}), "ok:null");
  EXPECT_EQ(shell().fake_services().grabbed, std::vector<std::string>{"Shift+Backquote"});
  EXPECT_EQ(call("main", "plugin:global-shortcut|register", {{"shortcut", "Shift+Backquote"}}), "ok:null");
  EXPECT_EQ(call("overlay", "plugin:global-shortcut|register", {{"shortcuts", {"Shift+`"}}}),
            "error:Shortcut Shift+Backquote is already registered");
  EXPECT_EQ(call("main", "plugin:global-shortcut|register", {{"shortcut", "Ctrl+Nope"}}),
            "error:invalid args `shortcut` for command `register`: \"Ctrl+Nope\" is not a keyboard shortcut");
  shell().fake_services().press("Shift+Backquote", GlobalShortcuts::State::Pressed);
  ASSERT_FALSE(shell().events().empty());
  EXPECT_EQ(shell().events().back().target, std::optional<std::string>("main"));
  EXPECT_EQ(shell().events().back().payload, (Json{{"shortcut", "Shift+Backquote"}, {"state", "Pressed"}}));
  EXPECT_EQ(call("main", "plugin:global-shortcut|unregister", {{"shortcut", "Shift+Backquote"}}), "ok:null");
  EXPECT_TRUE(shell().fake_services().grabbed.empty());

  for (auto [text, canonical] : {std::pair{"F8", "F8"},
                                 {"ctrl+alt+k", "Ctrl+Alt+K"},
                                 {"CommandOrControl+Digit1", "Ctrl+1"},
                                 {"Super+ArrowUp", "Super+ArrowUp"}}) {
    EXPECT_EQ(canonical_accelerator(text), std::optional<std::string>(canonical)) << text;
  }
  for (const char* bad : {"", "Ctrl+", "Ctrl+Shift", "F25", "A+B"})
    EXPECT_EQ(canonical_accelerator(bad), std::nullopt) << bad;
}

TEST_F(PluginCommands, NotificationsAndDialogsGoThroughTheDesktopServices) {
  EXPECT_EQ(call("main", "plugin:notification|is_permission_granted"), "ok:true");
  EXPECT_EQ(call("main", "plugin:notification|notify",
                 {{"options", {{"title", "Ada"}, {"body", "hi"}, {"icon", "https://x/a.png"}, {"group", "m1"}}}}),
            "ok:null");
  auto& services = shell().fake_services();
  ASSERT_EQ(services.notifications.size(), 1u);
  EXPECT_EQ(services.notifications[0].title, "Ada");
  EXPECT_EQ(services.notifications[0].icon, std::nullopt);  // remote pictures are not fetched
  EXPECT_EQ(services.notifications[0].group, std::optional<std::string>("m1"));
  services.notifications_available = false;
  EXPECT_EQ(call("main", "plugin:notification|request_permission"), "ok:\"denied\"");

  EXPECT_EQ(call("main", "plugin:dialog|message", {{"message", "Sure?"}, {"buttons", "YesNo"}}), "ok:true");
  EXPECT_EQ(services.messages.back().title, "Velmor");
  services.picked = std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"};
  EXPECT_EQ(call("main", "plugin:dialog|open", {{"options", {{"multiple", true}}}}),
            R"(ok:["/tmp/a.txt","/tmp/b.txt"])");
  services.picked.reset();
  EXPECT_EQ(call("main", "plugin:dialog|save"), "ok:null");
}

// A loopback HTTP server that answers each request from a fixed table.
class LoopbackServer {
 public:
  LoopbackServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      for (;;) {
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec || stopping_) return;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          const std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
          if (ec) break;
          request.append(buf, n);
        }
        ++requests_;
        const std::string path = request.substr(request.find(' ') + 1, request.find(' ', 4) - request.find(' ') - 1);
        std::string response;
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
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
};

TEST_F(PluginCommands, HttpFetchSendsOnlyWithinItsScope) {
  LoopbackServer server;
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
    EXPECT_TRUE(std::string(response["url"]).ends_with("/hello")) << response;
    EXPECT_NE(response["headers"].dump().find(R"(["X-Test","yes"])"), std::string::npos);
    EXPECT_EQ(call("main", "plugin:http|fetch_read_body", {{"rid", response["rid"]}}), "ok:\"aGVsbG8=\"");
  }
  const int before = server.requests();
  EXPECT_EQ(send("http://127.0.0.1" + base + "/away"),
            "error:The address http://10.255.255.1/x is not allowed by the http scope");
  EXPECT_EQ(server.requests(), before + 1);  // the redirect target was never contacted
  EXPECT_EQ(call("main", "plugin:http|fetch_send", {{"rid", 999}}), "error:No request under id 999");
}

}  // namespace
