// The desktop shell as the rest of the host sees it: windows by label, events
// to pages, invocations with a one-shot responder, managed state, plugins and
// exit. The Qt implementation lives in shell/qt/, a headless fake in
// shell/fake/; nothing in this header depends on Qt.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "config/app_config.h"

namespace velmor {

using Json = nlohmann::json;

// Rectangles and positions are in the window system's pixels.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool contains(std::int32_t px, std::int32_t py) const {
    return px >= x && py >= y && std::int64_t(px) < std::int64_t(x) + width &&
           std::int64_t(py) < std::int64_t(y) + height;
  }
};

struct Monitor {
  std::string name;
  Rect bounds;
};

// Where a window is: its normal (unmaximised) geometry and its state flags.
struct Placement {
  Rect normal;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
};

class NativeWebview;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_focus() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual Placement placement() const = 0;
  virtual void set_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_position(std::int32_t x, std::int32_t y) = 0;
  virtual void set_maximized(bool maximized) = 0;
  // Runs `fn` on the main thread once the window's first page load has
  // finished, successfully or not; at once when it already has.
  virtual void when_page_loaded(std::function<void()> fn) = 0;

  // What the pages' window and webview commands act on (main thread).
  virtual bool is_focused() const = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  virtual bool is_always_on_top() const = 0;
  virtual void set_always_on_top(bool on_top) = 0;
  virtual void set_ignore_cursor_events(bool ignore) = 0;
  // Lets the window manager move the window with the pointer; the error text
  // when it cannot.
  virtual std::optional<std::string> start_dragging() = 0;
  virtual void set_zoom(double factor) = 0;
  virtual double scale_factor() const = 0;
  virtual std::string title() const = 0;
  // Outer frame and inner (page) area, in the window system's pixels.
  virtual Rect outer_rect() const = 0;
  virtual Rect inner_rect() const = 0;

  // A close request, as from the window frame: the window-event handler may
  // prevent it; otherwise the window goes away.
  virtual void request_close() = 0;
  // Runs `fn` with the window's web view. Answers the error text when the
  // web view cannot be reached (`fn` then does not run).
  virtual std::optional<std::string> with_native_webview(const std::function<void(NativeWebview&)>& fn) = 0;
};

// A page's request for a device or feature, as the web view reports it.
enum class PermissionKind { Microphone, Camera, ScreenCapture, Other };

struct PermissionRequest {
  PermissionKind kind = PermissionKind::Other;
  std::string uri;       // of the requesting page or its origin
  bool allowed = false;  // set by a handler; requests left alone keep the engine's default
};

class NativeWebview {
 public:
  virtual ~NativeWebview() = default;
  // Handlers run on the main thread for every later permission request of
  // the web view's pages. Answers the error text when none can be added.
  virtual std::optional<std::string> add_permission_handler(std::function<void(PermissionRequest&)> handler) = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // For CloseRequested: keep the window open.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

// The tray icon of the application: an icon with a tooltip and a menu.
struct TrayMenuItem {
  std::string id;
  std::string text;
};

enum class TrayButton { Left, Right, Middle };
enum class TrayEventKind { Click, DoubleClick };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  TrayButton button = TrayButton::Left;
  bool released = true;  // button state of a click
};

struct TraySpec {
  std::string tooltip;
  Icon icon;
  std::vector<TrayMenuItem> menu;  // opens on the right button
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

// What a later launch of the program hands to the running instance.
struct Handover {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
};

class Shell;
class DesktopServices;
struct PluginCall;
using WindowEventHandler = std::function<void(Shell&, Window&, WindowEvent&)>;

// The one-shot answer channel of an invocation. Movable, not copyable; may be
// answered from any thread. A responder dropped without an answer rejects the
// invocation, so that no page waits forever.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string body)>;  // body: JSON text or error text

  Responder() = default;
  explicit Responder(Sink sink);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const Json& value);
  // Resolves with JSON text written by the caller (members in its own order).
  void resolve_json_text(std::string json_text) { answer(true, std::move(json_text)); }
  void reject(std::string_view error);
  bool answered() const { return !sink_; }

 private:
  void answer(bool ok, std::string body);
  Sink sink_;
};

struct Invocation {
  std::string command;
  Json args = Json::object();           // the body; an object of camelCase keys for application commands
  std::optional<std::string> raw_body;  // a raw byte body, in place of `args`
  std::string window_label;             // window that hosts the calling page
  std::string webview_label;
  std::string origin;  // origin of the calling page, "scheme://host[:port]"
  Responder responder;
};

// Handles an application command. Answers false, leaving the invocation
// untouched, when the name is not one of its commands.
using InvokeHandler = std::function<bool(Shell&, Invocation&)>;

// Values put under the shell's management, looked up by type.
class StateRegistry {
 public:
  // False (and the new value dropped) when a value of that type is managed already.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual const Context& context() const = 0;
  virtual StateRegistry& state() = 0;
  virtual std::filesystem::path data_dir() const = 0;

  // Main thread only.
  virtual Window* get_window(std::string_view label) = 0;
  virtual std::vector<Monitor> monitors() const = 0;

  // Any thread. Events reach the pages' listeners with the payload as JSON.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  virtual void run_on_main_thread(std::function<void()> fn) = 0;
  // Ends the event loop; the process then exits with `code`.
  virtual void exit(int code) = 0;

  // The desktop's services that the plugins use (opener, notifications,
  // dialogs, global shortcuts); fakes in tests.
  virtual DesktopServices& services() = 0;
  // Whether the page of window `label` listens to `event` (any thread).
  virtual bool listens(std::string_view label, std::string_view event) const = 0;

  // Main thread only. Creates a window at run time; throws std::exception
  // when it cannot be created.
  virtual Window& create_window(const WindowDefinition& definition) = 0;
  // Main thread only. Builds a tray icon that stays until the process ends;
  // answers the error text when none can be built (no system tray).
  virtual std::optional<std::string> create_tray(TraySpec spec) = 0;
  // Makes this process the running instance of the application for this
  // user: later launches' hand-overs reach `on_handover` on the main thread.
  // When an instance runs already, hands `own` over to it and ends the
  // process with exit code 0 instead of returning.
  virtual void claim_single_instance(const Handover& own, std::function<void(Handover)> on_handover) = 0;
};

class Plugin {
 public:
  explicit Plugin(std::string id) : id_(std::move(id)) {}
  virtual ~Plugin() = default;

  // The identifier under which the permission table knows the plugin.
  const std::string& id() const { return id_; }
  bool started() const { return started_; }

  void start(Shell& shell) {
    started_ = true;
    on_start(shell);
  }
  virtual void on_window_created(Shell&, Window&) {}
  // The page of the window labelled `label` loads anew or is gone.
  virtual void on_page_reset(Shell&, const std::string& /*label*/) {}
  virtual void on_exit(Shell&) {}
  // Runs a command of this plugin that passed the permission check; false,
  // leaving the call untouched, when the plugin has no command of that name.
  virtual bool handle_command(Shell&, PluginCall&) { return false; }

 protected:
  virtual void on_start(Shell&) {}

 private:
  std::string id_;
  bool started_ = false;
};

// Error text on failure, nothing on success.
using SetupFn = std::function<std::optional<std::string>(Shell&)>;

struct AppSpec {
  std::vector<std::unique_ptr<Plugin>> plugins;
  WindowEventHandler window_event_handler;
  SetupFn setup;
  InvokeHandler invoke_handler;
};

class App {
 public:
  virtual ~App() = default;
  virtual Shell& shell() = 0;
  // Runs the event loop: creates the configured windows, runs the setup, and
  // answers the loop's exit code once it ends.
  virtual int run() = 0;
};

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;
  // Builds the application; the plugins start here, in registration order.
  // Throws std::exception on failure.
  virtual std::unique_ptr<App> build(AppSpec spec, std::shared_ptr<const Context> context) = 0;
};

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  AppBuilder& on_window_event(WindowEventHandler handler);
  AppBuilder& setup(SetupFn setup);
  AppBuilder& invoke_handler(InvokeHandler handler);

  const AppSpec& spec() const { return spec_; }
  std::unique_ptr<App> build(ShellBackend& backend, std::shared_ptr<const Context> context) &&;

 private:
  AppSpec spec_;
};

}  // namespace velmor
