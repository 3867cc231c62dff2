// The desktop shell on Qt WebEngine: application object, persistent web
// profile under the data folder, the asset scheme, windows with their page
// bridges, events to pages, and a clean quit on SIGTERM and SIGINT.
#include "shell/qt/qt_backend.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "app/diagnostics.h"
#include "app/engine_switches.h"
#include "app/entry.h"
#include "app/paths.h"
#include "platform/graphics_device.h"
#include "shell/plugins/core_areas.h"
#include "shell/qt/page_bridge.h"
#include "shell/qt/qt_services.h"
#include "shell/qt/scheme_handler.h"
#include "shell/qt/single_instance.h"
#include "shell/qt/web_window.h"
#include "shell/shell_core.h"

namespace velmor {
namespace {

// A socket pair that carries termination signals into the event loop: the handler writes to [1],
// the notifier watches [0].
int g_signal_fds[2] = {-1, -1};

void on_quit_signal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: the event loop reads the byte.
  [[maybe_unused]] auto n = ::write(g_signal_fds[1], &byte, 1);
}

// "name.ext", else "name (1).ext", "name (2).ext", ...: the first that is not taken in the folder.
QString free_download_name(const QString& folder, const QString& wanted) {
  // fileName() cuts off folders in the wanted name, so "a/b.txt" becomes "b.txt" and the result
  // stays inside the folder. A name that ends in a slash has no file part and becomes "download".
  const QString name =
      QFileInfo(wanted).fileName().isEmpty() ? QStringLiteral("download") : QFileInfo(wanted).fileName();
  const QDir dir(folder);
  if (!dir.exists(name)) return name;
  const QFileInfo info(name);
  // The base keeps everything up to the last dot: a taken "archive.tar.gz" becomes "archive.tar
  // (1).gz".
  const QString base = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  for (int n = 1; n < 10000; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    if (!dir.exists(candidate)) return candidate;
  }
  return name;
}

// Throws before QApplication is constructed, because Qt aborts the process when it can't open a
// display, and an abort can't be caught or reported. A platform chosen through QT_QPA_PLATFORM may
// need no display, so it skips the test.
void check_display() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
  throw std::runtime_error("no display to open windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The shell on Qt objects. build() must come first: it creates the application, services, plugins
// and profile. run() then opens the configured windows, blocks in the event loop and takes
// everything down again. Other threads reach Qt only through run_on_main_thread, which alive_
// closes before the application object goes.
class QtShell final : public ShellBase {
 public:
  QtShell(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir)
      : ShellBase(std::move(spec), std::move(context), std::move(data_dir)) {}

  // Also covers a build() that throws halfway and a shell that is never run. After run() it finds
  // everything already released, and doing it twice has no effect.
  ~QtShell() override { teardown(); }

  void build() {
    std::error_code ec;
    std::filesystem::create_directories(data_dir(), ec);
    if (ec) throw std::runtime_error("cannot create the data folder " + data_dir().string() + ": " + ec.message());

    // Qt WebEngine needs custom schemes registered before the application object exists.
    register_asset_scheme();
    // QApplication keeps a reference to argc and the argv pointers for its whole life, hence the
    // statics. The pointers in argv lead into arg_storage, so its strings must not change after
    // this.
    static int argc = 0;
    static std::vector<std::string> arg_storage;
    static std::vector<char*> argv;
    arg_storage = process_arguments();
    if (arg_storage.empty()) arg_storage.push_back("velmor");
    for (auto& a : arg_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    argc = int(arg_storage.size());

    // The toolkit and the engine read these once, when they start with the
    // application. Without a graphics device OpenGL would be a software
    // rasteriser (about 100 MiB in this process alone): the toolkit and the
    // engine then draw with their own software paths instead, as a browser
    // does on such a machine. Settings of the environment win.
    const bool graphics_device = has_graphics_device();
    if (!graphics_device) {
      ::setenv("QT_QUICK_BACKEND", "software", 0);
      ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    }
    const char* environment_switches = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::string switches =
        merge_engine_switches(environment_switches ? environment_switches : "", host_engine_switches(graphics_device));
    // Overwrites the variable, unlike the two calls above, because the value found in the
    // environment has already gone into the merge.
    if (!switches.empty()) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", switches.c_str(), 1);

    // Has an effect only when set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app_ = std::make_unique<QApplication>(argc, argv.data());
    QApplication::setApplicationName(qstr(context().config.main_binary_name));
    QApplication::setApplicationDisplayName(qstr(context().config.product_name));
    QApplication::setApplicationVersion(qstr(context().config.version));
    QGuiApplication::setDesktopFileName(qstr(context().config.identifier));
    // Closing a window never ends the program by itself; the window-event
    // handler decides.
    QApplication::setQuitOnLastWindowClosed(false);
    // Must precede start_plugins(): until this is true, run_on_main_thread drops what it is given.
    // The services come first for the same reason, since services() dereferences the pointer
    // unchecked.
    alive_ = true;
    services_ = make_qt_services();
    // The single-instance plugin starts first: a later launch hands over and
    // ends here, before the web engine touches the data folder.
    start_plugins();

    const auto web_dir = data_dir() / "webview";
    // The name makes this a profile that stores to disk; an unnamed one would be off the record.
    // It has no parent, so teardown() deletes it by hand at the right moment.
    profile_ = new QWebEngineProfile(QStringLiteral("velmor"));
    profile_->setPersistentStoragePath(QString::fromStdString(web_dir.string()));
    profile_->setCachePath(QString::fromStdString((web_dir / "cache").string()));
    // The client itself comes from the program; the cache only holds what the
    // back end and media hosts send, so a small one serves.
    profile_->setHttpCacheMaximumSize(32 * 1024 * 1024);
    profile_->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    scheme_handler_ = new AssetSchemeHandler(*context().assets, profile_);
    profile_->installUrlSchemeHandler(QByteArray(kAssetScheme.data(), qsizetype(kAssetScheme.size())), scheme_handler_);
    // A file the page saves (a message's attachment) goes to the user's download folder under the
    // name the page gave it; an existing file of that name is kept and the new one numbered.
    QObject::connect(profile_, &QWebEngineProfile::downloadRequested, profile_,
                     [](QWebEngineDownloadRequest* download) {
                       // Without a usable download folder the download is cancelled. Folder and
                       // name have to be set before accept(), which starts the transfer.
                       const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
                       if (folder.isEmpty() || !QDir().mkpath(folder)) {
                         download->cancel();
                         return;
                       }
                       download->setDownloadDirectory(folder);
                       download->setDownloadFileName(free_download_name(folder, download->downloadFileName()));
                       download->accept();
                     });

    // Comes last, so until here SIGTERM and SIGINT keep their previous effect. A signal that
    // arrives between this point and the event loop leaves its byte in the socket and is handled
    // once the loop runs.
    install_signal_handlers();
  }

  int run() {
    // Runs as soon as the event loop starts. The configured windows are all made before the first
    // one is announced, so code run by window_created can already find the others with get_window.
    QTimer::singleShot(0, app_.get(), [this] {
      for (const auto& def : context().config.windows) {
        if (def.create) make_window(def);
      }
      for (const auto& [label, window] : windows_) window_created(*window);
      run_setup();
    });
    const int code = QApplication::exec();
    // Has to run before teardown(), while the windows still exist: WindowStatePlugin::save reads
    // the placement of live windows and skips those that get_window no longer finds.
    exiting();
    teardown();
    return code;
  }

  // Shell
  Window* get_window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }

  std::vector<Monitor> monitors() const override {
    std::vector<Monitor> out;
    for (QScreen* screen : QGuiApplication::screens()) {
      // Qt reports geometry in device-independent pixels, which are scaled here to physical ones.
      // A screen 1366 wide at ratio 1.25 gives 1707.5, cut to 1707.
      const double dpr = screen->devicePixelRatio();
      const QRect g = screen->geometry();
      out.push_back(
          Monitor{screen->name().toStdString(), Rect{std::int32_t(g.x() * dpr), std::int32_t(g.y() * dpr),
                                                     std::uint32_t(g.width() * dpr), std::uint32_t(g.height() * dpr)}});
    }
    return out;
  }

  void emit(std::string_view event, const Json& payload) override { send_event(std::nullopt, event, payload); }

  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    send_event(std::string(label), event, payload);
  }

  void run_on_main_thread(std::function<void()> fn) override {
    // The lock is held while posting, so teardown() can't destroy app_ between the test and the
    // call. The function is only queued here, never run under the lock, so it may itself call
    // run_on_main_thread. After teardown has begun it is dropped silently.
    std::lock_guard lock(alive_mutex_);
    if (!alive_) return;
    QMetaObject::invokeMethod(app_.get(), std::move(fn), Qt::QueuedConnection);
  }

  void exit(int code) override {
    // Queued like other work, so it may be called from any thread, and functions posted earlier
    // run first.
    run_on_main_thread([code] { QCoreApplication::exit(code); });
  }

  DesktopServices& services() override { return *services_; }

  Window& create_window(const WindowDefinition& def) override {
    // Labels are the keys of windows_ and the address for events, so a second window under the
    // same label is refused.
    if (windows_.count(def.label)) throw std::runtime_error("a window labelled " + def.label + " already exists");
    WebWindow& window = make_window(def);
    window_created(window);
    // Shown only after window_created, so that a size or position restored there is in place
    // before the window appears.
    if (def.visible) window.show();
    return window;
  }

  std::optional<std::string> create_tray(TraySpec spec) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return std::string("no system tray is available");
    const Icon& icon = spec.icon;
    // QImage only wraps the icon's bytes, at four per pixel (a row of 32 pixels is 128 bytes). The
    // copy() below gives the pixmap data that doesn't depend on spec, which ends with this call.
    QImage image(icon.rgba.data(), int(icon.width), int(icon.height), int(icon.width * 4), QImage::Format_RGBA8888);
    auto* tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(image.copy())));
    // Ownership is taken at once. setContextMenu() does not take over the menu, which is why both
    // lists exist.
    trays_.emplace_back(tray);
    auto* menu = new QMenu();
    tray_menus_.emplace_back(menu);
    for (const auto& item : spec.menu) {
      QAction* action = menu->addAction(qstr(item.text));
      // The id and the callback are captured by value because spec is gone by the time an entry is
      // chosen.
      QObject::connect(action, &QAction::triggered, tray, [on_menu = spec.on_menu, id = item.id] { on_menu(id); });
    }
    tray->setContextMenu(menu);
    tray->setToolTip(qstr(spec.tooltip));
    QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                     [on_event = spec.on_icon_event](QSystemTrayIcon::ActivationReason reason) {
                       TrayIconEvent event;
                       switch (reason) {
                         case QSystemTrayIcon::Trigger:
                           event = {TrayEventKind::Click, TrayButton::Left, true};
                           break;
                         case QSystemTrayIcon::DoubleClick:
                           event = {TrayEventKind::DoubleClick, TrayButton::Left, true};
                           break;
                         case QSystemTrayIcon::MiddleClick:
                           event = {TrayEventKind::Click, TrayButton::Middle, true};
                           break;
                         // What remains is Context, the request for the menu, and Unknown; both
                         // are reported as a right click.
                         default:
                           event = {TrayEventKind::Click, TrayButton::Right, true};
                       }
                       on_event(event);
                     });
    tray->show();
    return std::nullopt;
  }

  void claim_single_instance(const Handover& own, std::function<void(Handover)> on_handover) override {
    auto* instance = new SingleInstance(context().config.identifier, std::move(on_handover), app_.get());
    instance->claim(own);
  }

 private:
  // An empty label means every window. The payload is turned into text in the caller's thread, so
  // the posted function holds copies and no reference to the caller's data. Windows are looked up
  // when that function runs, so one closed in the meantime is simply not found.
  void send_event(std::optional<std::string> label, std::string_view event, const Json& payload) {
    const QString name = qstr(event);
    const QString body = QString::fromStdString(payload.dump());
    run_on_main_thread([this, label = std::move(label), event = std::string(event), name, body] {
      for (const auto& [window_label, window] : windows_) {
        if (label && *label != window_label) continue;
        // Only pages that listen to the event get it.
        if (!listens(window_label, event)) continue;
        if (PageBridge* bridge = window->bridge()) bridge->deliver_event(name, body);
      }
    });
  }

  // Makes a window, wires its callbacks and starts loading its page, but doesn't announce or show
  // it; run() and create_window() do that. The raw pointer kept in windows_ is the owning one and
  // is deleted in teardown(). The bridge is a child of the page and goes with it.
  WebWindow& make_window(const WindowDefinition& def) {
    auto* window = new WebWindow(def, profile_, context().default_window_icon,
                                 [this](WebWindow& w, WindowEvent& e) { window_event(w, e); });
    auto* bridge = new PageBridge(
        window->page(), qstr(def.label), [this](Invocation inv) { route_invocation(std::move(inv)); },
        [this](std::function<void()> fn) { run_on_main_thread(std::move(fn)); });
    // The callbacks outlive this call and def is only a reference, so they capture this copy.
    const std::string label = def.label;
    window->on_resized = [this, label](std::uint32_t width, std::uint32_t height) {
      emit_to(label, kResizeEvent, Json{{"width", width}, {"height", height}});
    };
    window->on_page_reset = [this, label] { page_reset(label); };
    // Links and new windows the page asks for: opened as the page's own
    // "plugin:shell|open" would be, under that window's permissions.
    window->on_open_external = [this, label, window](const QUrl& url) {
      Invocation inv;
      inv.command = "plugin:shell|open";
      inv.args = Json{{"path", url.toString(QUrl::FullyEncoded).toStdString()}};
      inv.window_label = label;
      inv.webview_label = label;
      inv.origin = origin_of(window->page()->url());
      // No page call is waiting for this answer, so a failure is logged and a success passes
      // silently.
      inv.responder = Responder([label](bool ok, std::string error) {
        if (!ok) log_error("[Windows] A link of " + label + " was not opened: " + error);
      });
      route_invocation(std::move(inv));
    };
    // Attached before load_url below, so that the first document already gets the script.
    const QString script = bridge_script(qstr(def.label));
    if (script.isEmpty())
      log_error("[Windows] The page bridge script is missing; pages get no bridge");
    else
      window->attach_bridge(bridge, script);
    windows_.emplace(def.label, window);
    window->load_url(QUrl(qstr(kAssetOrigin) + QLatin1Char('/') + qstr(def.url)));
    return *window;
  }

  void install_signal_handlers() {
    // The pair must exist before the handlers are installed, since the handler writes to it. If it
    // can't be made, the signals keep their previous effect and the program still runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_fds) != 0) {
      log_error("[Desktop] Cannot watch for termination signals");
      return;
    }
    signal_notifier_ = new QSocketNotifier(g_signal_fds[0], QSocketNotifier::Read, app_.get());
    QObject::connect(signal_notifier_, &QSocketNotifier::activated, app_.get(), [] {
      // Takes the byte out, as the notifier would otherwise fire again at once. Leaving the loop
      // with code 0 lets run() go through its normal exit steps, so a signal saves state like any
      // other quit.
      char byte;
      [[maybe_unused]] auto n = ::read(g_signal_fds[0], &byte, 1);
      QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // Lets system calls interrupted by the signal resume where possible instead of failing with
    // EINTR in code that doesn't expect it.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  }

  // Releases the Qt objects in dependency order and may run more than once: the containers are
  // emptied and the pointers set to null.
  void teardown() {
    {
      // Waits for a thread that is just posting; from then on nothing new reaches app_. Functions
      // still queued are discarded along with it.
      std::lock_guard lock(alive_mutex_);
      alive_ = false;
    }
    // Pages go before their profile, the profile before the application.
    for (auto& [label, window] : windows_) delete window;
    windows_.clear();
    trays_.clear();  // before their menus
    tray_menus_.clear();
    delete profile_;
    profile_ = nullptr;
    services_.reset();
    // Last, because the widgets and the profile destroyed above need a living application object.
    app_.reset();
  }

  std::unique_ptr<QApplication> app_;
  std::unique_ptr<DesktopServices> services_;
  QWebEngineProfile* profile_ = nullptr;
  AssetSchemeHandler* scheme_handler_ = nullptr;
  QSocketNotifier* signal_notifier_ = nullptr;
  // Ordered by label and owning, although the pointers are raw.
  std::map<std::string, WebWindow*> windows_;
  std::vector<std::unique_ptr<QSystemTrayIcon>> trays_;
  std::vector<std::unique_ptr<QMenu>> tray_menus_;  // menus have no parent widget
  // Guards alive_ and, through it, the use of app_ by other threads.
  std::mutex alive_mutex_;
  bool alive_ = false;
};

// Owns the shell, so the reference from shell() is valid only as long as this object.
class QtApp final : public App {
 public:
  explicit QtApp(std::unique_ptr<QtShell> shell) : shell_(std::move(shell)) {}
  Shell& shell() override { return *shell_; }
  int run() override { return shell_->run(); }

 private:
  std::unique_ptr<QtShell> shell_;
};

class QtBackend final : public ShellBackend {
 public:
  std::unique_ptr<App> build(AppSpec spec, std::shared_ptr<const Context> context) override {
    // Lets a test force the failure path before anything has been created.
    if (fault_requested("build")) throw std::runtime_error("forced failure (VELMOR_TEST_FAIL=build)");
    check_display();
    // Worked out in its own statement because context is moved from in the next one, and the order
    // in which arguments are evaluated is not fixed.
    auto data_dir = app_data_dir(context->config.identifier);
    auto shell = std::make_unique<QtShell>(std::move(spec), std::move(context), std::move(data_dir));
    // If this throws, the unique_ptr destroys the shell, and its destructor releases whatever had
    // been created.
    shell->build();
    return std::make_unique<QtApp>(std::move(shell));
  }
};

}  // namespace

std::unique_ptr<ShellBackend> make_qt_backend() { return std::make_unique<QtBackend>(); }

}  // namespace velmor
