// A headless desktop shell for tests: windows are records, the event loop is
// a queue pumped by the test, and events, exits and answers are recorded.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/desktop_services.h"
#include "shell/shell_core.h"

namespace velmor {

class FakeWebview : public NativeWebview {
 public:
  std::optional<std::string> add_permission_handler(std::function<void(PermissionRequest&)> handler) override {
    handlers_.push_back(std::move(handler));
    return std::nullopt;
  }
  // A page's request; answers whether a handler allowed it.
  bool request(PermissionKind kind, std::string uri) {
    PermissionRequest request{kind, std::move(uri), false};
    for (auto& handler : handlers_) handler(request);
    return request.allowed;
  }
  std::size_t handler_count() const { return handlers_.size(); }

 private:
  std::vector<std::function<void(PermissionRequest&)>> handlers_;
};

class FakeWindow : public Window {
 public:
  using CloseSink = std::function<void(FakeWindow&)>;
  FakeWindow(const WindowDefinition& def, CloseSink on_close);

  const std::string& label() const override { return label_; }
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  void set_focus() override { focused_ = true; }
  void minimize() override { minimized_ = true; }
  void unminimize() override { minimized_ = false; }
  bool is_visible() const override { return visible_; }
  bool is_minimized() const override { return minimized_; }
  Placement placement() const override;
  void set_size(std::uint32_t width, std::uint32_t height) override;
  void set_position(std::int32_t x, std::int32_t y) override;
  void set_maximized(bool maximized) override { maximized_ = maximized; }
  void when_page_loaded(std::function<void()> fn) override;
  bool is_focused() const override { return focused_; }
  void set_fullscreen(bool on) override { fullscreen_ = on; }
  bool is_always_on_top() const override { return on_top_; }
  void set_always_on_top(bool on) override { on_top_ = on; }
  void set_ignore_cursor_events(bool on) override { ignore_cursor_ = on; }
  std::optional<std::string> start_dragging() override { return drags_++, std::nullopt; }
  void set_zoom(double factor) override { zoom_ = factor; }
  double scale_factor() const override { return scale_; }
  std::string title() const override { return "Velmor"; }
  Rect outer_rect() const override { return geometry_; }
  Rect inner_rect() const override { return geometry_; }
  void request_close() override { on_close_(*this); }
  std::optional<std::string> with_native_webview(const std::function<void(NativeWebview&)>& fn) override;

  // Test controls.
  void finish_page_load();
  void mark_closed() { closed_ = true, visible_ = false; }
  bool closed() const { return closed_; }
  FakeWebview& webview() { return webview_; }
  void set_webview_reachable(bool reachable) { webview_reachable_ = reachable; }
  bool focused() const { return focused_; }
  Rect geometry() const { return geometry_; }
  bool maximized() const { return maximized_; }
  bool fullscreen() const { return fullscreen_; }
  bool ignores_cursor() const { return ignore_cursor_; }
  int drags() const { return drags_; }
  double zoom() const { return zoom_; }
  void set_scale_factor(double scale) { scale_ = scale; }

 private:
  std::string label_;
  Rect geometry_;
  bool visible_ = false, focused_ = false, minimized_ = false, maximized_ = false, decorated_ = true;
  bool loaded_ = false, closed_ = false, webview_reachable_ = true;
  std::vector<std::function<void()>> on_loaded_;
  bool fullscreen_ = false, on_top_ = false, ignore_cursor_ = false;
  int drags_ = 0;
  double zoom_ = 1, scale_ = 1;
  CloseSink on_close_;
  FakeWebview webview_;
};

// Desktop services that record what the plugins ask of them: the platform
// fakes in one object, so that a test reads `opened`, `notifications`,
// `messages`, `grabbed` and the rest in one place.
class FakeServices final : public DesktopServices,
                           public FakeLauncher,
                           public FakeNotifier,
                           public FakeDialogs,
                           public FakeGlobalShortcuts {
 public:
  Launcher& launcher() override { return *this; }
  Notifier& notifier() override { return *this; }
  Dialogs& dialogs() override { return *this; }
  GlobalShortcuts& shortcuts() override { return *this; }
};

struct RecordedEvent {
  std::optional<std::string> target;  // nothing: every window
  std::string event;
  Json payload;
};

struct RecordedAnswer {
  bool ok = false;
  std::string body;
};

class FakeShell final : public ShellBase {
 public:
  FakeShell(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir,
            std::vector<Monitor> monitors);

  // What the real shell does on building and when its loop becomes ready.
  void build() { start_plugins(); }
  void ready();
  // Runs queued main-thread work; answers the exit code once exit was asked.
  std::optional<int> pump();
  // Ends like the real loop: exit hooks of the plugins.
  void finish() { exiting(); }

  // An invocation from the page of `label`; the answer is recorded.
  std::shared_ptr<std::optional<RecordedAnswer>> invoke(const std::string& label, const std::string& command,
                                                        Json args = Json::object(),
                                                        std::string origin = std::string(kAssetOrigin),
                                                        std::optional<std::string> raw_body = std::nullopt);
  void request_close(const std::string& label);
  // A later launch handing its arguments over to this instance.
  void hand_over(Handover handover);

  // The tray: whether a system tray is available, and the icon once built.
  void set_tray_available(bool available) { tray_available_ = available; }
  const std::optional<TraySpec>& tray() const { return tray_; }
  int trays_built() const { return trays_built_; }
  void fail_window_creation(bool fail) { fail_window_creation_ = fail; }
  // Called with each window as it is created, before the plugins see it.
  void set_window_created_probe(std::function<void(Window&)> probe) { created_probe_ = std::move(probe); }
  // For windows created from now on.
  void set_webviews_reachable(bool reachable) { webviews_reachable_ = reachable; }

  FakeWindow* window(const std::string& label);
  using ShellBase::page_reset;
  const std::vector<RecordedEvent>& events() const { return events_; }
  std::optional<int> exit_code() const { return exit_code_; }

  // Shell
  Window* get_window(std::string_view label) override { return window(std::string(label)); }
  std::vector<Monitor> monitors() const override { return monitors_; }
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void run_on_main_thread(std::function<void()> fn) override;
  void exit(int code) override;
  DesktopServices& services() override { return services_; }
  FakeServices& fake_services() { return services_; }
  Window& create_window(const WindowDefinition& definition) override;
  std::optional<std::string> create_tray(TraySpec spec) override;
  void claim_single_instance(const Handover& own, std::function<void(Handover)> on_handover) override;

 private:
  FakeWindow& add_window(const WindowDefinition& definition);

  FakeServices services_;
  std::vector<Monitor> monitors_;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::vector<RecordedEvent> events_;
  std::optional<int> exit_code_;
  bool tray_available_ = true, fail_window_creation_ = false, webviews_reachable_ = true;
  std::optional<TraySpec> tray_;
  int trays_built_ = 0;
  std::function<void(Handover)> on_handover_;
  std::function<void(Window&)> created_probe_;
};

class FakeBackend final : public ShellBackend {
 public:
  FakeBackend(std::filesystem::path data_dir, std::vector<Monitor> monitors)
      : data_dir_(std::move(data_dir)), monitors_(std::move(monitors)) {}
  std::unique_ptr<App> build(AppSpec spec, std::shared_ptr<const Context> context) override;
  FakeShell* shell() const { return shell_; }

 private:
  std::filesystem::path data_dir_;
  std::vector<Monitor> monitors_;
  FakeShell* shell_ = nullptr;
};

}  // namespace velmor
