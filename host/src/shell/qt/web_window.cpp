#include "shell/qt/web_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>
#include <cmath>

#include "app/diagnostics.h"
#include "shell/qt/page_bridge.h"

namespace velmor {
namespace {

bool is_asset_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(kAssetScheme.data(), qsizetype(kAssetScheme.size())) &&
         url.host() == QLatin1String(kAssetHost.data(), qsizetype(kAssetHost.size()));
}

bool is_external_scheme(const QUrl& url) {
  const QString s = url.scheme();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto") ||
         s == QLatin1String("tel");
}

bool is_web_scheme(const QUrl& url) {
  const QString s = url.scheme();
  return s == QLatin1String("http") || s == QLatin1String("https");
}

// What the system's handler opens instead of the page leaving the app: a
// followed link to any outside scheme, and a web address the page itself
// moves to (a script setting its location, a form sent to another site).
// Reloads, history steps and redirects of an accepted load stay refused.
bool hands_over(const QUrl& url, QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
      return is_external_scheme(url);
    case QWebEnginePage::NavigationTypeOther:
    case QWebEnginePage::NavigationTypeFormSubmitted:
      return is_web_scheme(url);
    default:
      return false;
  }
}

// A page that never leaves the application's own pages: navigations that the
// page starts towards another origin are refused (a followed link, or a web
// address the page moves to, goes to the system's handler instead), and new
// windows are never created here.
class AppPage final : public QWebEnginePage {
 public:
  AppPage(QWebEngineProfile* profile, WebWindow* window) : QWebEnginePage(profile, window), window_(window) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
    // Frames inside a page, the app's own pages, and loads the host itself
    // (or a developer's tools) asks for.
    if (!is_main_frame || is_asset_origin(url) || type == NavigationTypeTyped) return true;
    if (hands_over(url, type) && window_->on_open_external) {
      window_->on_open_external(url);
    } else {
      log_error("[Windows] Kept " + window_->label() + " from navigating to " + url.toDisplayString().toStdString());
    }
    return false;
  }

 private:
  WebWindow* window_;
};

PermissionKind permission_kind(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
      return PermissionKind::Microphone;
    case QWebEnginePage::MediaVideoCapture:
      return PermissionKind::Camera;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
      return PermissionKind::ScreenCapture;
    default:
      return PermissionKind::Other;
  }
}

}  // namespace

WebWindow::WebWindow(const WindowDefinition& def, QWebEngineProfile* profile, const Icon& icon, EventSink on_event)
    : label_(def.label), on_event_(std::move(on_event)) {
  Qt::WindowFlags flags = Qt::Window;
  if (!def.decorations) flags |= Qt::FramelessWindowHint;
  if (def.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (def.always_on_bottom) flags |= Qt::WindowStaysOnBottomHint;
  if (def.skip_taskbar) flags |= Qt::Tool;
  if (!def.minimizable) flags &= ~Qt::WindowMinimizeButtonHint;
  if (!def.maximizable) flags &= ~Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(QString::fromStdString(def.title));
  setObjectName(QString::fromStdString(def.label));
  if (!icon.rgba.empty()) {
    QImage image(icon.rgba.data(), int(icon.width), int(icon.height), int(icon.width * 4), QImage::Format_RGBA8888);
    setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
  }

  auto* page = new AppPage(profile, this);
  // window.open and links to new windows: web, mail and telephone addresses go
  // to the system's handler; nothing else opens.
  connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    const QUrl url = request.requestedUrl();
    if (is_external_scheme(url) && on_open_external) {
      on_open_external(url);
    } else {
      log_error("[Windows] Refused a new window for " + url.toDisplayString().toStdString());
    }
  });
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    if (on_page_reset) on_page_reset();
  });
  if (def.background_color) {
    const Rgba c = *def.background_color;
    const QColor color(c.r, c.g, c.b, c.a);
    page->setBackgroundColor(color);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
  }
  // The clipboard is open to the application's own pages only.
  connect(page, &QWebEnginePage::urlChanged, page, [page](const QUrl& url) {
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, is_asset_origin(url));
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (loaded_) return;
    loaded_ = true;
    auto callbacks = std::move(on_loaded_);
    on_loaded_.clear();
    for (auto& fn : callbacks) fn();
  });
  setPage(page);
  // Files and text dragged onto the window reach the page as ordinary
  // drag-and-drop events. A definition's drag_drop_enabled asks for the
  // shell's own drop handling in their place; this shell has none, so the
  // view lets drops through either way.
  setAcceptDrops(true);

  resize(int(def.width), int(def.height));
  if (def.min_width || def.min_height) setMinimumSize(int(def.min_width.value_or(0)), int(def.min_height.value_or(0)));
  if (def.max_width || def.max_height) {
    setMaximumSize(int(def.max_width.value_or(QWIDGETSIZE_MAX)), int(def.max_height.value_or(QWIDGETSIZE_MAX)));
  }
  if (!def.resizable) setFixedSize(size());
  if (def.x && def.y) {
    move(int(*def.x), int(*def.y));
  } else if (def.center) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  if (def.maximized) setWindowState(windowState() | Qt::WindowMaximized);
  if (def.fullscreen) setWindowState(windowState() | Qt::WindowFullScreen);
}

void WebWindow::attach_bridge(PageBridge* bridge, const QString& script) {
  bridge_ = bridge;
  auto* channel = new QWebChannel(page());
  channel->registerObject(QStringLiteral("velmorBridge"), bridge);
  page()->setWebChannel(channel);
  QWebEngineScript injected;
  injected.setName(QStringLiteral("velmor-bridge"));
  injected.setInjectionPoint(QWebEngineScript::DocumentCreation);
  injected.setWorldId(QWebEngineScript::MainWorld);
  injected.setRunsOnSubFrames(false);
  injected.setSourceCode(script);
  page()->scripts().insert(injected);
}

void WebWindow::load_url(const QUrl& url) { page()->load(url); }

void WebWindow::show() { QWebEngineView::show(); }

void WebWindow::hide() { QWebEngineView::hide(); }

void WebWindow::set_focus() {
  raise();
  activateWindow();
}

void WebWindow::minimize() { setWindowState(windowState() | Qt::WindowMinimized); }

void WebWindow::unminimize() { setWindowState(windowState() & ~Qt::WindowMinimized); }

bool WebWindow::is_visible() const { return isVisible(); }

bool WebWindow::is_minimized() const { return isMinimized(); }

Placement WebWindow::placement() const {
  const double dpr = devicePixelRatioF();
  const bool maximized = isMaximized() || isFullScreen();
  // While maximised the window keeps the geometry it will return to.
  const QRect normal = maximized ? normalGeometry() : QRect(pos(), size());
  Placement p;
  p.normal = Rect{std::int32_t(std::lround(normal.x() * dpr)), std::int32_t(std::lround(normal.y() * dpr)),
                  std::uint32_t(std::lround(normal.width() * dpr)), std::uint32_t(std::lround(normal.height() * dpr))};
  p.maximized = isMaximized();
  p.visible = isVisible();
  p.decorated = !(windowFlags() & Qt::FramelessWindowHint);
  p.fullscreen = isFullScreen();
  return p;
}

void WebWindow::set_size(std::uint32_t w, std::uint32_t h) {
  const double dpr = devicePixelRatioF();
  resize(int(std::lround(w / dpr)), int(std::lround(h / dpr)));
}

void WebWindow::set_position(std::int32_t x, std::int32_t y) {
  const double dpr = devicePixelRatioF();
  move(int(std::lround(x / dpr)), int(std::lround(y / dpr)));
}

void WebWindow::set_maximized(bool maximized) {
  setWindowState(maximized ? (windowState() | Qt::WindowMaximized) : (windowState() & ~Qt::WindowMaximized));
}

void WebWindow::when_page_loaded(std::function<void()> fn) {
  if (loaded_) {
    fn();
  } else {
    on_loaded_.push_back(std::move(fn));
  }
}

std::optional<std::string> WebWindow::with_native_webview(const std::function<void(NativeWebview&)>& fn) {
  if (!page()) return std::string("the window has no web page");
  fn(*this);
  return std::nullopt;
}

std::optional<std::string> WebWindow::add_permission_handler(std::function<void(PermissionRequest&)> handler) {
  if (!page()) return std::string("the window has no web page");
  if (permission_handlers_.empty()) {
    connect(page(), &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
              PermissionRequest request;
              request.kind = permission_kind(feature);
              request.uri = origin.toString().toStdString();
              for (auto& h : permission_handlers_) h(request);
              if (request.allowed) {
                page()->setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
              } else if (request.kind != PermissionKind::Other) {
                // The engine has nobody to ask: a capture request that no
                // handler allowed is refused rather than left waiting.
                page()->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
              }
            });
  }
  permission_handlers_.push_back(std::move(handler));
  return std::nullopt;
}

void WebWindow::closeEvent(QCloseEvent* event) {
  WindowEvent close(WindowEventKind::CloseRequested);
  if (on_event_) on_event_(*this, close);
  if (close.close_prevented()) {
    event->ignore();
  } else {
    event->accept();
  }
}

void WebWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  if (on_resized) {
    const double dpr = devicePixelRatioF();
    on_resized(std::uint32_t(std::lround(width() * dpr)), std::uint32_t(std::lround(height() * dpr)));
  }
}

bool WebWindow::is_focused() const { return isActiveWindow(); }

void WebWindow::set_fullscreen(bool fullscreen) {
  setWindowState(fullscreen ? (windowState() | Qt::WindowFullScreen) : (windowState() & ~Qt::WindowFullScreen));
}

void WebWindow::request_close() {
  // After the current invocation has been answered.
  QTimer::singleShot(0, this, [this] { QWebEngineView::close(); });
}

bool WebWindow::is_always_on_top() const { return windowFlags() & Qt::WindowStaysOnTopHint; }

// Changing a window flag re-creates the native window, which hides it.
void WebWindow::set_flag(Qt::WindowType flag, bool on) {
  if (bool(windowFlags() & flag) == on) return;
  const bool was_visible = isVisible();
  setWindowFlag(flag, on);
  if (was_visible) QWebEngineView::show();
}

void WebWindow::set_always_on_top(bool on_top) { set_flag(Qt::WindowStaysOnTopHint, on_top); }

void WebWindow::set_ignore_cursor_events(bool ignore) { set_flag(Qt::WindowTransparentForInput, ignore); }

std::optional<std::string> WebWindow::start_dragging() {
  QWindow* native = windowHandle();
  if (!native || !native->startSystemMove()) return "The window manager cannot move this window";
  return std::nullopt;
}

void WebWindow::set_zoom(double factor) { setZoomFactor(factor); }

double WebWindow::scale_factor() const { return devicePixelRatioF(); }

std::string WebWindow::title() const { return windowTitle().toStdString(); }

namespace {

Rect scaled(const QRect& r, double dpr) {
  return Rect{std::int32_t(std::lround(r.x() * dpr)), std::int32_t(std::lround(r.y() * dpr)),
              std::uint32_t(std::lround(r.width() * dpr)), std::uint32_t(std::lround(r.height() * dpr))};
}

}  // namespace

Rect WebWindow::outer_rect() const { return scaled(frameGeometry(), devicePixelRatioF()); }

Rect WebWindow::inner_rect() const { return scaled(geometry(), devicePixelRatioF()); }

}  // namespace velmor
