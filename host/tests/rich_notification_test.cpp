// Rich notifications: the toast XML and its pieces, the avatar cache (names,
// pruning, downloads against a loopback server), the presenter over the fake
// notifier and the two commands through the dispatcher.
#include "notifications/rich_notification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "fake_app.h"
#include "platform/toast_presenter.h"

namespace {

using namespace velmor;
namespace fs = std::filesystem;
using velmor::testing::FakeAppTest;
using velmor::testing::slurp;
using velmor::testing::spit;

// A loopback HTTP server answering every request with `answer(path)`;
// "/stall" never answers until the server goes.
class AvatarServer {
 public:
  using Answer = std::function<std::string(const std::string& path)>;
  // Port 0 lets the system pick a free port. The acceptor is bound and listening before the body
  // runs, so url() is valid as soon as the constructor returns, and an early client simply waits
  // in the queue.
  explicit AvatarServer(Answer answer)
      : answer_(std::move(answer)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    // Started in the body, not in the initialiser list, because stopping_, mutex_ and stalled_ are
    // declared after thread_ and must exist before the loop uses them. One thread serves one
    // connection at a time with blocking calls, so io_ never needs to run.
    thread_ = std::thread([this] {
      for (;;) {
        auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io_);
        boost::system::error_code ec;
        acceptor_.accept(*socket, ec);
        if (ec || stopping_) return;
        std::string request;
        char buf[4096];
        // Reads up to the blank line that ends the headers; a request body would not be waited
        // for.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const std::size_t n = socket->read_some(boost::asio::buffer(buf), ec);
          if (ec) break;
          request.append(buf, n);
        }
        // Counted before the answer is written, so a client that has received its answer already
        // sees the new count.
        ++requests;
        // "GET /ok.png HTTP/1.1" has its first space at 3, so start is 4; the next space is at 11,
        // which gives the 7 characters "/ok.png". A query stays part of the path.
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        if (path == "/stall") {
          std::unique_lock lock(mutex_);
          // Without this second owner the socket would close at the end of the iteration, and the
          // client would see a closed connection instead of silence. The loop goes on accepting,
          // so other requests and the shutdown still get through.
          stalled_.push_back(socket);  // held open, unanswered
          continue;
        }
        boost::asio::write(*socket, boost::asio::buffer(answer_(path)), ec);
      }
    });
  }
  ~AvatarServer() {
    // Must be set before the connection below. Otherwise the thread could take that connection for
    // a client and wait for a request that never comes, while join() waits for the thread.
    stopping_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    // Wakes the blocking accept(), after which the loop sees stopping_ and returns.
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  std::atomic<int> requests{0};

 private:
  Answer answer_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  // Declared after io_, so the held sockets are destroyed before the io_context they belong to.
  std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> stalled_;
};

// Builds a complete answer with a matching length: http(200, "PNG!") announces Content-Length 4.
// The reason phrase is a fixed "X", so only the number tells a client the outcome.
std::string http(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(ToastXml, EscapesTheFiveCharactersAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text é ✓", "plain text é ✓"},
      {R"(<b>"Tom" & 'Jerry'</b>)", "&lt;b&gt;&quot;Tom&quot; &amp; &apos;Jerry&apos;&lt;/b&gt;"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_toast_xml(in), out) << in;
}

TEST(ToastXml, NamesCachedAvatarsByHashAndExtension) {
  // With no bytes to mix in, 64-bit FNV-1a stays at its starting value. The result is 16
  // lower-case hex digits.
  EXPECT_EQ(fnv1a_hex(""), "cbf29ce484222325");
  EXPECT_EQ(fnv1a_hex("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(fnv1a_hex("foobar"), "85944171f73967e8");
  const std::pair<const char*, const char*> extensions[] = {
      {"https://cdn.example/a/b.png", "png"},
      {"https://cdn.example/a/b.PNG?size=64", "png"},  // upper case is not recognised
      {"https://cdn.example/a/b.webp", "webp"},
      {"https://cdn.example/a/b.jpeg?x=1.gif", "jpeg"},  // the query does not count
      {"https://cdn.example/avatar", "png"},             // no dot after the host's
      {"https://cdn/a.gif", "gif"},
      {"https://cdn/a.jpg", "jpg"},
      {"https://cdn/a.svg", "png"},
  };
  for (const auto& [url, ext] : extensions) EXPECT_EQ(avatar_extension(url), ext) << url;
  // The name is the hash of the URL plus its extension: the hash of "a" from above, and png
  // because "a" has no dot.
  EXPECT_EQ(avatar_file_name("a"), "af63dc4c8601ec8c.png");
  // The query is ignored for the extension but counts for the hash, so a changed version parameter
  // leads to a new file instead of the old picture.
  EXPECT_NE(avatar_file_name("https://cdn/a.png?v=1"), avatar_file_name("https://cdn/a.png?v=2"));
}

TEST(ToastXml, BuildsTheFourShapes) {
  struct Case {
    std::optional<fs::path> image;
    std::optional<std::string> link;
    std::string xml;
  };
  // Title and body are expected in escaped form here, while the calls below pass them raw.
  const std::string head = R"(<visual><binding template="ToastGeneric"><text>A &amp; B</text><text>1 &lt; 2</text>)";
  const std::string tail = R"(</binding></visual><audio silent="true"/></toast>)";
  const Case cases[] = {
      {std::nullopt, std::nullopt, "<toast>" + head + tail},
      {std::nullopt, "https://velmor.example/dm/1", "<toast>" + head + tail},  // a web link is no launch
      {std::nullopt, "velmor://dm/42?n=a&b",
       R"(<toast launch="velmor://dm/42?n=a&amp;b" activationType="protocol">)" + head + tail},
      {fs::path("/home/u/.cache/app/notification-avatars/0123456789abcdef.png"), "velmor://channels/1/2?n=3",
       R"(<toast launch="velmor://channels/1/2?n=3" activationType="protocol">)" + head +
           R"(<image placement="appLogoOverride" hint-crop="circle" )"
           R"(src="file:////home/u/.cache/app/notification-avatars/0123456789abcdef.png"/>)" +
           tail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_toast_xml("A & B", "1 < 2", c.image, c.link), c.xml);
    // The presenter reads back what was built.
    ParsedToast parsed = read_toast_xml(c.xml);
    ASSERT_TRUE(parsed.toast) << parsed.error;
    EXPECT_EQ(parsed.toast->title, "A & B");
    EXPECT_EQ(parsed.toast->body, "1 < 2");
    EXPECT_EQ(parsed.toast->image_path, c.image ? std::optional(c.image->string()) : std::nullopt);
    // Holds for one of the two links that get through and also for none: a missing link and an
    // https link both read back as no launch.
    EXPECT_EQ(parsed.toast->launch.has_value(), c.link && c.link->starts_with("velmor://"));
  }
}

// Text that does not parse as XML fails with "LoadXml: ", well-formed XML that is not a usable
// toast with "toast: ", and an unavailable service with "notifier: ".
TEST(ToastXml, PresenterErrorsCarryTheirStepsPrefix) {
  const std::pair<std::string, std::string> cases[] = {
      {"<toast><visual>", "LoadXml: "},
      {"", "LoadXml: "},
      {"<note/>", "toast: "},
      {"<toast><visual><binding/></visual></toast>", "toast: "},
  };
  for (const auto& [xml, prefix] : cases) {
    ParsedToast parsed = read_toast_xml(xml);
    EXPECT_FALSE(parsed.toast) << xml;
    EXPECT_TRUE(parsed.error.starts_with(prefix)) << xml << " -> " << parsed.error;
  }
  FakeNotifier notifier;
  const std::string xml = build_toast_xml("t", "b", std::nullopt, "velmor://dm/1");
  notifier.notifications_available = false;
  auto error = present_toast(notifier, xml, "app", nullptr);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("notifier: ")) << *error;
  EXPECT_TRUE(notifier.notifications.empty());
}

TEST(ToastXml, PresenterShowsTheToastAndHandsTheLinkOnActivation) {
  FakeNotifier notifier;
  std::vector<std::string> launched;
  const std::string xml = build_toast_xml("Anna <3", "hi & bye", fs::path("/tmp/a.png"), "velmor://dm/7?n=m1");
  EXPECT_EQ(present_toast(notifier, xml, "app", [&](std::string link) { launched.push_back(link); }), std::nullopt);
  ASSERT_EQ(notifier.notifications.size(), 1u);
  const NotificationRequest& shown = notifier.notifications[0];
  EXPECT_EQ(shown.title, "Anna <3");
  EXPECT_EQ(shown.body, "hi & bye");
  // The icon is handed over as a plain path, without the file prefix used in the XML.
  EXPECT_EQ(shown.icon, "/tmp/a.png");
  EXPECT_TRUE(shown.plain_body);
  ASSERT_TRUE(shown.on_activate);
  // Plays the user's click. The link has been escaped into the XML and read back by now, and must
  // reach the handler unchanged.
  shown.on_activate();
  EXPECT_EQ(launched, std::vector<std::string>{"velmor://dm/7?n=m1"});
  // Without a launch link there is nothing to activate.
  EXPECT_EQ(present_toast(notifier, build_toast_xml("t", "b", std::nullopt, std::nullopt), "app",
                          [&](std::string link) { launched.push_back(link); }),
            std::nullopt);
  EXPECT_FALSE(notifier.notifications[1].on_activate);
}

// The id depends on the last two folders only: target/debug or target/release, with or without a
// trailing slash, selects the PowerShell id. In /src/target/x/debug the parent is x, so the
// program's own id stays.
TEST(ToastXml, AppIdFollowsTheProgramsFolder) {
  const std::string stand_in = R"({1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\WindowsPowerShell\v1.0\powershell.exe)";
  const std::pair<fs::path, std::string> cases[] = {
      {"/usr/bin", "com.velmor.app"},
      {"/src/velmor/target/debug", stand_in},
      {"/src/velmor/target/release/", stand_in},
      {"/src/velmor/debug", "com.velmor.app"},
      {"/src/target/x/debug", "com.velmor.app"},
      {"", stand_in},
  };
  for (const auto& [dir, id] : cases) EXPECT_EQ(toast_app_user_model_id("com.velmor.app", dir), id) << dir;
}

class AvatarCache : public FakeAppTest {
 protected:
  // Only a path, nothing is created here; the download tests create the folder themselves before
  // they use it.
  fs::path dir() { return root_ / "cache"; }
};

// One fixed now sets the file times and is passed to the pruning, so the limit can be tested
// exactly: 7 * 24 * 3600 = 604800 seconds is kept, 604801 is removed. A time in the future gives a
// negative age and is kept.
TEST_F(AvatarCache, PruningKeepsAWeekToTheSecond) {
  const auto now = fs::file_time_type::clock::now();
  const std::pair<const char*, std::chrono::seconds> ages[] = {
      {"fresh.png", std::chrono::seconds(10)},
      {"week.png", std::chrono::seconds(604800)},
      {"stale.png", std::chrono::seconds(604801)},
      {"future.png", std::chrono::seconds(-3600)},
  };
  for (const auto& [name, age] : ages) {
    spit(dir() / name, "x");
    // Has to follow the write, which sets the modification time itself.
    fs::last_write_time(dir() / name, now - age);
  }
  prune_avatar_cache(dir(), now);
  EXPECT_TRUE(fs::exists(dir() / "fresh.png"));
  EXPECT_TRUE(fs::exists(dir() / "week.png"));
  EXPECT_FALSE(fs::exists(dir() / "stale.png"));
  EXPECT_TRUE(fs::exists(dir() / "future.png"));
  prune_avatar_cache(root_ / "missing", now);  // nothing to read: nothing happens
}

TEST_F(AvatarCache, FolderFollowsXdgCacheHome) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  // Copied at once, because setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CACHE_HOME", (root_ / "xdg").c_str(), 1);
  EXPECT_EQ(avatar_cache_dir("com.velmor.app"), root_ / "xdg" / "com.velmor.app" / "notification-avatars");
  EXPECT_TRUE(fs::is_directory(root_ / "xdg" / "com.velmor.app" / "notification-avatars"));
  spit(root_ / "blocked", "a file where the folder belongs");
  ::setenv("XDG_CACHE_HOME", (root_ / "blocked").c_str(), 1);
  // No folder can be created below a regular file, and the failure shows as an empty result.
  EXPECT_EQ(avatar_cache_dir("com.velmor.app"), std::nullopt);
  if (keep)
    ::setenv("XDG_CACHE_HOME", keep->c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(AvatarCache, DownloadsOnceAndRefusesBadAnswers) {
  // Exactly kMaxAvatarBytes is still accepted, one byte more is refused. Declared before the
  // server, whose thread reads it by reference, so it outlives that thread.
  const std::string limit(kMaxAvatarBytes, 'a');
  AvatarServer server([&](const std::string& path) {
    if (path == "/ok.png" || path == "/ok.png?v=2") return http(200, "PNG!");
    if (path == "/limit.png") return http(200, limit);
    if (path == "/over.png") return http(200, limit + "b");
    if (path == "/empty.png") return http(200, "");
    if (path == "/moved.png") return std::string("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
    // The body is not empty, so the status alone has to cause the refusal.
    return http(404, "no");
  });
  fs::create_directories(dir());
  struct Case {
    std::string path;
    bool image;
  };
  const Case cases[] = {{"/ok.png", true},     {"/limit.png", true},  {"/over.png", false},
                        {"/empty.png", false}, {"/moved.png", false}, {"/missing.png", false}};
  for (const auto& c : cases) {
    const std::string url = server.url(c.path);
    auto image = avatar_for(url, dir());
    // Result and disk must agree: a refused download leaves no file under the final name.
    EXPECT_EQ(image.has_value(), c.image) << c.path;
    EXPECT_EQ(fs::exists(dir() / avatar_file_name(url)), c.image) << c.path;
  }
  EXPECT_EQ(slurp(dir() / avatar_file_name(server.url("/ok.png"))), "PNG!");
  // Nothing but finished files is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir())) ++files;
  // The files of /ok.png and /limit.png. Counting every entry also catches partial files left
  // under other names.
  EXPECT_EQ(files, 2);

  // Cached: no second request; another query is another file.
  const int before = server.requests;
  EXPECT_TRUE(avatar_for(server.url("/ok.png"), dir()));
  EXPECT_EQ(server.requests, before);
  EXPECT_TRUE(avatar_for(server.url("/ok.png?v=2"), dir()));
  EXPECT_EQ(server.requests, before + 1);

  // Other schemes and no folder: no request at all.
  for (const std::string& url :
       {std::string("ftp://127.0.0.1/a.png"), std::string("data:image/png;base64,AA"), std::string("HTTP://x/a.png")}) {
    EXPECT_EQ(avatar_for(url, dir()), std::nullopt) << url;
  }
  EXPECT_EQ(avatar_for(server.url("/new.png"), std::nullopt), std::nullopt);
  // Of the refused calls only /new.png points at this server, so the unchanged count shows that a
  // missing folder stops the download before it connects.
  EXPECT_EQ(server.requests, before + 1);
}

TEST_F(AvatarCache, AStalledServerEndsTheDownloadAtTheTimeOut) {
  AvatarServer server([](const std::string&) { return http(200, "x"); });
  fs::create_directories(dir());
  const std::string url = server.url("/stall");
  // The server holds the connection open without a byte, so only the 200 ms limit can end this
  // call.
  EXPECT_EQ(avatar_for(url, dir(), std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_FALSE(fs::exists(dir() / avatar_file_name(url)));
  EXPECT_TRUE(fs::is_empty(dir()));
}

class RichNotificationCommands : public FakeAppTest {};

TEST_F(RichNotificationCommands, ShowTheToastAndOpenItsLinkOnActivation) {
  ::setenv("XDG_CACHE_HOME", (root_ / "xdg").c_str(), 1);
  AvatarServer server([](const std::string&) { return http(200, "GIF89a"); });
  // The cache variable is set before the app is built and cleared only after the command has
  // answered, so the avatar lands under root_.
  build();
  auto answer = call("show_rich_notification", {{"title", "B <b>"},
                                                {"body", "hello & bye"},
                                                {"iconUrl", server.url("/b.gif?s=64")},
                                                {"deepLink", "velmor://dm/b?n=m1"}});
  ::unsetenv("XDG_CACHE_HOME");
  // Checked only after the variable is cleared, since a failing ASSERT leaves the test at once.
  ASSERT_TRUE(answer.ok) << answer.body;
  EXPECT_EQ(answer.body, "true");
  auto& shown = shell().fake_services().notifications;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "B <b>");
  EXPECT_EQ(shown[0].body, "hello & bye");
  ASSERT_TRUE(shown[0].icon);
  EXPECT_EQ(slurp(*shown[0].icon), "GIF89a");
  EXPECT_TRUE(shown[0].icon->ends_with(".gif")) << *shown[0].icon;
  ASSERT_TRUE(shown[0].on_activate);
  shown[0].on_activate();
  // The click's event is looked for only after the shell has been pumped.
  shell().pump();
  ASSERT_FALSE(shell().events().empty());
  EXPECT_EQ(shell().events().back().event, "deep-link://new-url");
  // The payload is an array even for a single link.
  EXPECT_EQ(shell().events().back().payload, Json::array({"velmor://dm/b?n=m1"}));

  // Without a notification service the command fails with the step's text.
  shell().fake_services().notifications_available = false;
  answer = call("show_rich_notification", {{"title", "t"}, {"body", "b"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.body.find("notifier: "), std::string::npos) << answer.body;
  // The service is still switched off here, yet the answer has to name the missing argument.
  answer = call("show_rich_notification", {{"title", "t"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.body.find("body"), std::string::npos) << answer.body;
}

TEST_F(RichNotificationCommands, SettingsAnswerFalseWithoutASettingsProgram) {
  build();
  ::setenv("PATH", (root_ / "bin").c_str(), 1);
  ::testing::internal::CaptureStderr();
  // PATH now names only a folder under root_, so the settings program is not found. The command
  // answers "false", and the reason goes to stderr, which is compared as a whole: any additional
  // output would fail the test.
  EXPECT_EQ(call("open_notification_settings").body, "false");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Notification] Failed to open settings: gnome-control-center: No such file or directory\n");
}

}  // namespace
