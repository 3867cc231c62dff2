#include "shell/qt/web_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <cmath>

#include "shell/qt/page_bridge.h"

namespace velmor {
namespace {

bool is_asset_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(kAssetScheme.data(), qsizetype(kAssetScheme.size())) &&
         url.host() == QLatin1String(kAssetHost.data(), qsizetype(kAssetHost.size()));
}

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

  auto* page = new QWebEnginePage(profile, this);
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
  setAcceptDrops(def.drag_drop_enabled);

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

}  // namespace velmor
