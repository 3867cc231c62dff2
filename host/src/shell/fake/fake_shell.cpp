/*
 * Runs the shell's logic without a display: windows are objects in a map, and main-thread work
 * waits in a queue until pump runs it. The backend starts the plugins while building; running the
 * app then calls ready, pump and finish, in that order. Answers, handovers and exit requests pass
 * through the same queue, so they take effect only once pump reaches them. The mutex guards the
 * queue and the recording of events, while windows, tray and exit code are used without it.
 */
#include "shell/fake/fake_shell.h"

#include <algorithm>
#include <stdexcept>

namespace velmor {

FakeWindow::FakeWindow(const WindowDefinition& def, CloseSink on_close)
    : label_(def.label), decorated_(def.decorations), on_close_(std::move(on_close)) {
  geometry_ = Rect{std::int32_t(def.x.value_or(0)), std::int32_t(def.y.value_or(0)), std::uint32_t(def.width),
                   std::uint32_t(def.height)};
  visible_ = def.visible;
  maximized_ = def.maximized;
}

Placement FakeWindow::placement() const { return Placement{geometry_, maximized_, visible_, decorated_, fullscreen_}; }

void FakeWindow::set_size(std::uint32_t width, std::uint32_t height) {
  geometry_.width = width;
  geometry_.height = height;
}

void FakeWindow::set_position(std::int32_t x, std::int32_t y) {
  geometry_.x = x;
  geometry_.y = y;
}

// Callbacks given before the load wait in order; later ones run at once, inside this call.
void FakeWindow::when_page_loaded(std::function<void()> fn) {
  if (loaded_)
    fn();
  else
    on_loaded_.push_back(std::move(fn));
}

std::optional<std::string> FakeWindow::with_native_webview(const std::function<void(NativeWebview&)>& fn) {
  if (!webview_reachable_) return std::string("the web view is not reachable");
  fn(webview_);
  return std::nullopt;
}

void FakeWindow::finish_page_load() {
  // The flag is set first so that a callback registering another has it run at once. Moving the
  // list out keeps the loop clear of changes to on_loaded_.
  loaded_ = true;
  auto callbacks = std::move(on_loaded_);
  on_loaded_.clear();
  for (auto& fn : callbacks) fn();
}

FakeShell::FakeShell(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir,
                     std::vector<Monitor> monitors)
    : ShellBase(std::move(spec), std::move(context), std::move(data_dir)), monitors_(std::move(monitors)) {}

void FakeShell::ready() {
  for (const auto& def : context().config.windows) {
    if (def.create && !windows_.count(def.label)) add_window(def);
  }
  // The windows from the configuration all exist before the first is announced, so a plugin told
  // about one can already look up the others.
  for (auto& [label, window] : windows_) {
    if (created_probe_) created_probe_(*window);
    window_created(*window);
  }
  run_setup();
}

std::optional<int> FakeShell::pump() {
  while (true) {
    std::function<void()> fn;
    {
      // The lock covers only the taking of a task. The task may queue more work, which needs this
      // same mutex and is then run by the same pump.
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
  // An exit request does not cut the queue short; the code is read only after the queue has run
  // empty.
  return exit_code_;
}

std::shared_ptr<std::optional<RecordedAnswer>> FakeShell::invoke(const std::string& label, const std::string& command,
                                                                 Json args, std::string origin,
                                                                 std::optional<std::string> raw_body) {
  // The caller and the responder share this slot. It stays empty until the command has answered
  // and pump has run the queued write.
  auto answer = std::make_shared<std::optional<RecordedAnswer>>();
  Invocation inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window_label = label;
  inv.webview_label = label;
  inv.origin = std::move(origin);
  inv.raw_body = std::move(raw_body);
  inv.responder = Responder([this, answer](bool ok, std::string body) {
    run_on_main_thread([answer, ok, body = std::move(body)] { *answer = RecordedAnswer{ok, body}; });
  });
  route_invocation(std::move(inv));
  return answer;
}

// A handler can prevent the close, which leaves the window as it was. A closed window is only
// marked and stays in the map, so its label remains taken.
void FakeShell::request_close(const std::string& label) {
  FakeWindow* w = window(label);
  if (!w) return;
  WindowEvent event(WindowEventKind::CloseRequested);
  window_event(*w, event);
  if (!event.close_prevented()) w->mark_closed();
}

void FakeShell::hand_over(Handover handover) {
  // The handler is looked up when the task runs, so one claimed after this call but before the
  // pump still gets the handover.
  run_on_main_thread([this, handover = std::move(handover)] {
    if (on_handover_) on_handover_(handover);
  });
}

FakeWindow& FakeShell::add_window(const WindowDefinition& def) {
  auto window = std::make_unique<FakeWindow>(def, [this](FakeWindow& w) { request_close(w.label()); });
  // The reference outlives the move below, because only the owning pointer moves and not the
  // window.
  FakeWindow& ref = *window;
  ref.set_webview_reachable(webviews_reachable_);
  windows_[def.label] = std::move(window);
  return ref;
}

Window& FakeShell::create_window(const WindowDefinition& def) {
  // Both checks come before add_window, which would replace a window of the same label and destroy
  // the old one.
  if (fail_window_creation_) throw std::runtime_error("the window " + def.label + " could not be created");
  if (windows_.count(def.label)) throw std::runtime_error("a window labelled " + def.label + " already exists");
  FakeWindow& window = add_window(def);
  window_created(window);
  return window;
}

std::optional<std::string> FakeShell::create_tray(TraySpec spec) {
  if (!tray_available_) return std::string("no system tray is available");
  tray_ = std::move(spec);
  ++trays_built_;
  return std::nullopt;
}

// Does not compare with other instances; it keeps the handler for later hand_over calls.
void FakeShell::claim_single_instance(const Handover&, std::function<void(Handover)> on_handover) {
  on_handover_ = std::move(on_handover);
}

FakeWindow* FakeShell::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Recorded at once on the calling thread, without waiting for pump.
void FakeShell::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back(RecordedEvent{std::nullopt, std::string(event), payload});
}

void FakeShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back(RecordedEvent{std::string(label), std::string(event), payload});
}

void FakeShell::run_on_main_thread(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(fn));
}

void FakeShell::exit(int code) {
  run_on_main_thread([this, code] {
    // The first request wins: exit(3) followed by exit(0) gives 3.
    if (!exit_code_) exit_code_ = code;
  });
}

namespace {

class FakeApp final : public App {
 public:
  explicit FakeApp(std::unique_ptr<FakeShell> shell) : shell_(std::move(shell)) {}
  Shell& shell() override { return *shell_; }
  // Runs until exit was asked or nothing is left to do (-1 then).
  int run() override {
    shell_->ready();
    int code = shell_->pump().value_or(-1);
    shell_->finish();
    return code;
  }

 private:
  std::unique_ptr<FakeShell> shell_;
};

}  // namespace

std::unique_ptr<App> FakeBackend::build(AppSpec spec, std::shared_ptr<const Context> context) {
  auto shell = std::make_unique<FakeShell>(std::move(spec), std::move(context), data_dir_, monitors_);
  shell->build();
  // The returned App owns the shell and this is a plain pointer, so shell() may be used only while
  // that App lives.
  shell_ = shell.get();
  return std::make_unique<FakeApp>(std::move(shell));
}

}  // namespace velmor
