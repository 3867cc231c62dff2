/*
 * Grabs keys on the X root window and reports their presses and releases to the sink. The first
 * grab or release opens the display and starts a thread; from then on X requests and events are
 * handled on that thread alone. Callers queue a job, wake the thread through a pipe and wait for
 * the job's answer, so grabs look synchronous from outside. The thread alternates between queued
 * jobs and X events until the destructor queues the job that stops it.
 */
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/global_shortcuts.h"

// Last: Xlib's macros (None, Bool, True, ...) must not reach other headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmor {
namespace {

constexpr unsigned kModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// X error handlers receive no user data, so the code of a failed grab travels through this global.
int g_grab_error = 0;
int on_x_error(Display*, XErrorEvent* e) {
  g_grab_error = e->error_code;
  return 0;
}

KeySym keysym_of(const std::string& key) {
  static const std::map<std::string, KeySym> named = {{"Backquote", XK_grave},
                                                      {"Minus", XK_minus},
                                                      {"Equal", XK_equal},
                                                      {"BracketLeft", XK_bracketleft},
                                                      {"BracketRight", XK_bracketright},
                                                      {"Backslash", XK_backslash},
                                                      {"Semicolon", XK_semicolon},
                                                      {"Quote", XK_apostrophe},
                                                      {"Comma", XK_comma},
                                                      {"Period", XK_period},
                                                      {"Slash", XK_slash},
                                                      {"Space", XK_space},
                                                      {"Enter", XK_Return},
                                                      {"Tab", XK_Tab},
                                                      {"Escape", XK_Escape},
                                                      {"Backspace", XK_BackSpace},
                                                      {"Delete", XK_Delete},
                                                      {"Insert", XK_Insert},
                                                      {"Home", XK_Home},
                                                      {"End", XK_End},
                                                      {"PageUp", XK_Prior},
                                                      {"PageDown", XK_Next},
                                                      {"ArrowUp", XK_Up},
                                                      {"ArrowDown", XK_Down},
                                                      {"ArrowLeft", XK_Left},
                                                      {"ArrowRight", XK_Right},
                                                      {"Pause", XK_Pause},
                                                      {"PrintScreen", XK_Print},
                                                      {"ScrollLock", XK_Scroll_Lock}};
  if (auto it = named.find(key); it != named.end()) return it->second;
  // A letter is lowered because keysym names are case-sensitive and the unshifted key is meant:
  // "K" looks up "k".
  if (key.size() == 1) {
    const char c = char(std::tolower(static_cast<unsigned char>(key[0])));
    return XStringToKeysym(std::string(1, c).c_str());
  }
  return XStringToKeysym(key.c_str());  // F1 to F24
}

struct Binding {
  KeyCode code = 0;
  unsigned modifiers = 0;
};

// Each prefix is tried once, in the order listed, so modifiers must be written Ctrl, Alt, Shift,
// Super. "Ctrl+Alt+K" sets ControlMask and Mod1Mask and leaves "K" for the key lookup. An unknown
// name, or a key the current keyboard map lacks, gives nothing.
std::optional<Binding> parse(Display* dpy, const std::string& accel) {
  Binding b;
  std::string rest = accel;
  for (const auto& [prefix, mask] : std::initializer_list<std::pair<const char*, unsigned>>{
           {"Ctrl+", ControlMask}, {"Alt+", Mod1Mask}, {"Shift+", ShiftMask}, {"Super+", Mod4Mask}}) {
    if (rest.starts_with(prefix)) {
      b.modifiers |= mask;
      rest = rest.substr(std::string_view(prefix).size());
    }
  }
  const KeySym sym = keysym_of(rest);
  if (sym == NoSymbol) return std::nullopt;
  b.code = XKeysymToKeycode(dpy, sym);
  if (!b.code) return std::nullopt;
  return b;
}

class X11Shortcuts final : public GlobalShortcuts {
 public:
  ~X11Shortcuts() override {
    if (!thread_.joinable()) return;
    // The flag is cleared by a job on the X thread, which also wakes it from poll; otherwise the
    // join could wait forever for the next key.
    post([this] { running_ = false; });
    thread_.join();
  }

  void set_sink(Sink sink) override { sink_ = std::move(sink); }

  std::optional<std::string> grab(const std::string& accelerator) override {
    return call([this, accelerator]() -> std::optional<std::string> {
      auto b = parse(dpy_, accelerator);
      if (!b) return "The key of " + accelerator + " is not on this keyboard";
      g_grab_error = 0;
      auto old = XSetErrorHandler(on_x_error);
      // X matches a grab's modifiers exactly, so each shortcut is grabbed four times: plain, with
      // Caps Lock, with Mod2 (usually Num Lock) and with both. Otherwise F8 would stop working
      // while Caps Lock is on.
      for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
        XGrabKey(dpy_, b->code, b->modifiers | extra, root_, False, GrabModeAsync, GrabModeAsync);
      }
      // Grab errors arrive asynchronously. The sync brings them in while our handler is still
      // installed; Xlib's default handler would end the process.
      XSync(dpy_, False);
      XSetErrorHandler(old);
      if (g_grab_error) {
        // Some of the four grabs may have succeeded, so all of them are given back.
        ungrab(*b);
        return "Shortcut " + accelerator + " is taken by another program";
      }
      bindings_[accelerator] = *b;
      return std::nullopt;
    });
  }

  void release(const std::string& accelerator) override {
    call([this, accelerator]() -> std::optional<std::string> {
      if (auto it = bindings_.find(accelerator); it != bindings_.end()) {
        ungrab(it->second);
        XSync(dpy_, False);
        // Forgotten here so that a later grab of the same accelerator reports its first press even
        // if the key was down at this moment.
        pressed_.erase(accelerator);
        bindings_.erase(it);
      }
      return std::nullopt;
    });
  }

 private:
  void ungrab(const Binding& b) {
    for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
      XUngrabKey(dpy_, b.code, b.modifiers | extra, root_);
    }
  }

  // Runs `fn` on the X thread and waits for its answer.
  std::optional<std::string> call(std::function<std::optional<std::string>()> fn) {
    {
      std::lock_guard lock(mutex_);
      // Checked under the lock so that callers arriving together start one thread only. The
      // display, root window, pipe and flag are all set before the thread that reads them exists.
      if (!thread_.joinable()) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) return "Global shortcuts need an X11 display";
        root_ = DefaultRootWindow(dpy_);
        Bool supported = False;
        // Without detectable repeat, a held key sends release and press pairs that look like real
        // releases. With it only presses repeat, and those are filtered through pressed_.
        XkbSetDetectableAutoRepeat(dpy_, True, &supported);
        if (::pipe(wake_) != 0) return "Global shortcuts cannot start";
        running_ = true;
        thread_ = std::thread([this] { loop(); });
      }
    }
    // A packaged task can only be moved while std::function needs something copyable, hence the
    // shared pointer. The lock is already released here, as post takes it again.
    auto task = std::make_shared<std::packaged_task<std::optional<std::string>()>>(std::move(fn));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
  }

  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
  }

  void loop() {
    while (running_) {
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Xlib may already have read events from the socket into its own queue, where poll cannot
      // see them, so the wait is skipped while any are pending. Queued jobs are still picked up
      // below.
      if (!XPending(dpy_)) ::poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) {
        // Several wake-ups may be read at once, because the whole queue is taken afterwards. Bytes
        // left over merely cause another turn.
        char buf[64];
        [[maybe_unused]] auto n = ::read(wake_[0], buf, sizeof buf);
      }
      std::deque<std::function<void()>> work;
      {
        std::lock_guard lock(mutex_);
        // The jobs are swapped out and run without the lock, so other threads can keep posting
        // meanwhile.
        work.swap(queue_);
      }
      for (auto& fn : work) fn();
      while (running_ && XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != KeyPress && e.type != KeyRelease) continue;
        // Drops the lock keys and mouse buttons from the state: Ctrl+K with Num Lock arrives as 4
        // | 16 = 20 and is reduced to 4, the binding's own value.
        const unsigned mods = e.xkey.state & kModifierMask;
        const bool press = e.type == KeyPress;
        // Accelerators such as F8 and Shift+F8 share a key code. A press picks by modifiers, a
        // release by which of them were reported as pressed.
        for (const auto& [accel, b] : bindings_) {
          if (b.code != e.xkey.keycode) continue;
          if (press) {
            // Held keys repeat as presses only; report the first.
            if (b.modifiers != mods || !pressed_.insert(accel).second) continue;
          } else if (!pressed_.erase(accel)) {
            continue;  // modifiers may already be up when the key is released
          }
          // The sink runs on this thread, so it must not call grab or release itself: they would
          // wait for a job that this thread can run only after the sink returns.
          if (sink_) sink_(accel, press ? State::Pressed : State::Released);
        }
      }
    }
    XCloseDisplay(dpy_);
  }

  Sink sink_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
  int wake_[2] = {-1, -1};
  bool running_ = false;
  Display* dpy_ = nullptr;
  ::Window root_ = 0;
  // The bindings and pressed keys are touched on the X thread only and need no lock; the mutex
  // covers the queue and the thread's start.
  std::map<std::string, Binding> bindings_;
  std::set<std::string> pressed_;
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_x11_shortcuts() { return std::make_unique<X11Shortcuts>(); }

}  // namespace velmor
