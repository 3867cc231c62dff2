// System-wide keyboard shortcuts. Accelerators are texts such as "F8",
// "Shift+Backquote" or "Ctrl+Alt+K". On X11 they are passive key grabs on
// the root window through a connection of their own, served by one thread
// (global_shortcuts_x11.cpp; without an X display every grab answers an
// error). The fake records grabs and lets a test press keys.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class GlobalShortcuts {
 public:
  enum class State { Pressed, Released };
  using Sink = std::function<void(const std::string& accelerator, State state)>;
  virtual ~GlobalShortcuts() = default;
  // Set once, before the first registration. It may be called on any thread.
  virtual void set_sink(Sink sink) = 0;
  // Nothing on success, else the error text.
  virtual std::optional<std::string> grab(const std::string& accelerator) = 0;
  virtual void release(const std::string& accelerator) = 0;
};

std::unique_ptr<GlobalShortcuts> make_x11_shortcuts();

// For tests.
class FakeGlobalShortcuts : public GlobalShortcuts {
 public:
  void set_sink(Sink sink) override { sink_ = std::move(sink); }
  std::optional<std::string> grab(const std::string& accelerator) override;
  void release(const std::string& accelerator) override;

  // A key of a grabbed accelerator going down or up.
  void press(const std::string& accelerator, State state) {
    if (sink_) sink_(accelerator, state);
  }
  std::vector<std::string> grabbed;

 private:
  Sink sink_;
};

}  // namespace velmor
