// The freedesktop notifier and the toast presenter on a private session bus
// (never the user's), under the virtual display ctest runs this in: without a
// notification server (the bus has no service directories, so none can be
// started), then with dunst: the Notify call as dbus-monitor reads it (plain
// text escaped for a server that reads markup, the default action) and the
// activation through `dunstctl action`.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "notifications/rich_notification.h"
#include "platform/notifier.h"
#include "platform/toast_presenter.h"

namespace {

using namespace velmor;
namespace fs = std::filesystem;

fs::path g_dir;
std::string g_bus;

pid_t spawn(const std::vector<std::string>& argv, const fs::path& out) {
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = fopen(out.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pumps the main thread's events until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The D-Bus notifier reached from a worker thread, as the command reaches it:
// each call is made on the main thread.
class MainThreadNotifier final : public Notifier {
 public:
  explicit MainThreadNotifier(Notifier& inner) : inner_(inner) {}
  void available(std::function<void(bool)> done) override {
    QMetaObject::invokeMethod(
        qApp, [this, done] { inner_.available(done); }, Qt::QueuedConnection);
  }
  void notify(const NotificationRequest& r, std::function<void(std::optional<std::string>)> done) override {
    QMetaObject::invokeMethod(
        qApp, [this, r, done] { inner_.notify(r, done); }, Qt::QueuedConnection);
  }

 private:
  Notifier& inner_;
};

// Runs the presenter on a worker while the main thread pumps events.
std::optional<std::string> present(Notifier& notifier, const std::string& xml,
                                   std::function<void(std::string)> on_launch) {
  MainThreadNotifier bridge(notifier);
  auto result =
      std::async(std::launch::async, [&] { return present_toast(bridge, xml, "com.velmor.test", on_launch); });
  EXPECT_TRUE(pump_until([&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  return result.get();
}

TEST(NotifierDBus, WithoutAServerTheNotifierStepFails) {
  auto notifier = make_dbus_notifier();
  auto error = present(*notifier, build_toast_xml("t", "b", std::nullopt, std::nullopt), nullptr);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("notifier: ")) << *error;
}

TEST(NotifierDBus, DunstShowsTheToastLiterallyAndItsDefaultActionOpensTheLink) {
  const fs::path monitor_log = g_dir / "monitor.log";
  pid_t monitor = spawn({"dbus-monitor", "--address", g_bus}, monitor_log);
  pid_t dunst = spawn({"dunst", "-config", (g_dir / "dunstrc").string()}, g_dir / "dunst.log");
  auto notifier = make_dbus_notifier();
  // dunst owns the name once it answers.
  bool up = false;
  ASSERT_TRUE(pump_until(
      [&] {
        std::promise<bool> p;
        auto f = p.get_future();
        notifier->available([&p](bool ok) { p.set_value(ok); });
        pump_until([&] { return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        up = f.get();
        return up;
      },
      std::chrono::seconds(20)))
      << slurp(g_dir / "dunst.log");

  std::atomic<bool> launched = false;
  std::string link;
  const std::string xml = build_toast_xml("Anna <3", "1 < 2 & \"3\"", std::nullopt, "velmor://dm/anna?n=m1");
  auto error = present(*notifier, xml, [&](std::string l) {
    link = std::move(l);
    launched = true;
  });
  ASSERT_FALSE(error) << *error;
  ASSERT_TRUE(pump_until([&] { return slurp(monitor_log).find("1 &lt; 2 &amp;") != std::string::npos; }))
      << slurp(monitor_log);
  const std::string seen = slurp(monitor_log);
  EXPECT_NE(seen.find("string \"Anna <3\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("string \"default\""), std::string::npos) << seen;

  // The user activates it.
  const std::string env = "DBUS_SESSION_BUS_ADDRESS=" + g_bus;
  ASSERT_TRUE(pump_until([&] {
    if (launched) return true;
    pid_t action = spawn({"env", env, "dunstctl", "action", "0"}, g_dir / "action.log");
    waitpid(action, nullptr, 0);
    return pump_until([&] { return launched.load(); }, std::chrono::milliseconds(500));
  }));
  EXPECT_EQ(link, "velmor://dm/anna?n=m1");
  stop(dunst);
  stop(monitor);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_dir = fs::temp_directory_path() / ("velmor-notifier-" + std::to_string(getpid()));
  fs::create_directories(g_dir);
  // A private session bus without service directories.
  std::ofstream(g_dir / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << g_dir.string()
      << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  std::ofstream(g_dir / "dunstrc") << "[global]\n    timeout = 0\n    mouse_left_click = do_action\n";
  const fs::path address_file = g_dir / "address";
  pid_t bus = spawn({"dbus-daemon", "--config-file=" + (g_dir / "bus.conf").string(), "--nofork", "--print-address=1"},
                    address_file);
  for (int i = 0; i < 500 && g_bus.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = slurp(address_file);
    if (auto nl = text.find('\n'); nl != std::string::npos) g_bus = text.substr(0, nl);
  }
  if (g_bus.empty()) {
    fprintf(stderr, "no private bus\n");
    return 1;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", g_bus.c_str(), 1);
  int rc;
  {
    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
  }
  stop(bus);
  fs::remove_all(g_dir);
  return rc;
}
