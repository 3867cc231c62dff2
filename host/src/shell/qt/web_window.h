// A window of the desktop shell: a top-level web view with its page, the
// page's bridge and web channel, under one label.
#pragma once

#include <QWebEngineView>
#include <functional>
#include <vector>

#include "shell/shell.h"

class QWebEngineProfile;

namespace velmor {

class PageBridge;

class WebWindow : public QWebEngineView, public Window, public NativeWebview {
  Q_OBJECT
 public:
  using EventSink = std::function<void(WebWindow&, WindowEvent&)>;

  WebWindow(const WindowDefinition& definition, QWebEngineProfile* profile, const Icon& icon, EventSink on_event);

  const std::string& label() const override { return label_; }
  void show() override;
  void hide() override;
  void set_focus() override;
  void minimize() override;
  void unminimize() override;
  bool is_visible() const override;
  bool is_minimized() const override;
  Placement placement() const override;
  void set_size(std::uint32_t width, std::uint32_t height) override;
  void set_position(std::int32_t x, std::int32_t y) override;
  void set_maximized(bool maximized) override;
  void when_page_loaded(std::function<void()> fn) override;
  bool is_focused() const override;
  void set_fullscreen(bool fullscreen) override;
  bool is_always_on_top() const override;
  void set_always_on_top(bool on_top) override;
  void set_ignore_cursor_events(bool ignore) override;
  std::optional<std::string> start_dragging() override;
  void set_zoom(double factor) override;
  double scale_factor() const override;
  std::string title() const override;
  Rect outer_rect() const override;
  Rect inner_rect() const override;
  void request_close() override;
  std::optional<std::string> with_native_webview(const std::function<void(NativeWebview&)>& fn) override;

  // NativeWebview
  std::optional<std::string> add_permission_handler(std::function<void(PermissionRequest&)> handler) override;

  // Set by the shell: the window's size changed (inner size in the window
  // system's pixels); the page asked to leave for `url`, which the shell may
  // hand to the system's handler; the page is about to load anew.
  std::function<void(std::uint32_t width, std::uint32_t height)> on_resized;
  std::function<void(const QUrl& url)> on_open_external;
  std::function<void()> on_page_reset;

  // Installs the bridge for this window's page and loads `url`.
  void attach_bridge(PageBridge* bridge, const QString& script);
  void load_url(const QUrl& url);
  PageBridge* bridge() const { return bridge_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void set_flag(Qt::WindowType flag, bool on);

 private:
  std::string label_;
  EventSink on_event_;
  PageBridge* bridge_ = nullptr;
  bool loaded_ = false;
  std::vector<std::function<void()>> on_loaded_;
  std::vector<std::function<void(PermissionRequest&)>> permission_handlers_;
};

}  // namespace velmor
