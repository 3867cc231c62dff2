// The desktop's services behind the plugins: opening a target with the
// system's handler, notifications, native dialogs and global shortcuts. The
// Qt shell provides the real ones (xdg-open, freedesktop notifications over
// D-Bus, Qt dialogs, X11 key grabs); the headless fake records requests.
// Every callback may run on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// Hands a URL (http, https, mailto, tel) to the system's handler.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Nothing on success, else the error text.
  virtual std::optional<std::string> open(const std::string& target) = 0;
};

struct NotificationRequest {
  std::string title;
  std::string body;
  std::optional<std::string> icon;   // a local path or an icon name
  std::optional<std::string> group;  // notifications of one group replace each other
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Whether the desktop has a notification service to show them.
  virtual void available(std::function<void(bool)> done) = 0;
  // `done` gets nothing on success, else the error text.
  virtual void notify(const NotificationRequest& request, std::function<void(std::optional<std::string>)> done) = 0;
};

struct MessageDialogRequest {
  std::string title;
  std::string message;
  std::string kind = "info";   // "info", "warning" or "error"
  std::string buttons = "Ok";  // "Ok", "OkCancel" or "YesNo"
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> default_path;
  // Name and extensions (without dots) of each filter.
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // True when the user accepted (Ok or Yes).
  virtual void message(const MessageDialogRequest& request, std::function<void(bool)> done) = 0;
  // The chosen paths, or nothing when the user cancelled.
  virtual void pick(const FileDialogRequest& request,
                    std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
};

// System-wide keyboard shortcuts. Accelerators are texts such as "F8",
// "Shift+Backquote" or "Ctrl+Alt+K".
class GlobalShortcuts {
 public:
  enum class State { Pressed, Released };
  using Sink = std::function<void(const std::string& accelerator, State state)>;
  virtual ~GlobalShortcuts() = default;
  // Set once, before the first registration.
  virtual void set_sink(Sink sink) = 0;
  // Nothing on success, else the error text.
  virtual std::optional<std::string> grab(const std::string& accelerator) = 0;
  virtual void release(const std::string& accelerator) = 0;
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  virtual Launcher& launcher() = 0;
  virtual Notifier& notifier() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual GlobalShortcuts& shortcuts() = 0;
};

}  // namespace velmor
