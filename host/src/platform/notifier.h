// Desktop notifications. On Linux they go to the freedesktop notification
// service over the D-Bus session bus (notifier_dbus.cpp, answered on the
// main thread); the fake records them. Callbacks may run on any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct NotificationRequest {
  std::string title;
  std::string body;
  std::optional<std::string> icon;   // a local path or an icon name
  std::optional<std::string> group;  // notifications of one group replace each other
  // The body is plain text: escaped for servers that read markup in bodies,
  // so that "<" and "&" show as written.
  bool plain_body = false;
  // Called (on any thread) when the user activates the notification itself;
  // the notification then offers its default action.
  std::function<void()> on_activate;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Whether the desktop has a notification service to show them.
  virtual void available(std::function<void(bool)> done) = 0;
  // `done` gets nothing on success, else the error text.
  virtual void notify(const NotificationRequest& request, std::function<void(std::optional<std::string>)> done) = 0;
};

// Needs the Qt application object.
std::unique_ptr<Notifier> make_dbus_notifier();

// For tests: records each notification and answers at once.
class FakeNotifier : public Notifier {
 public:
  void available(std::function<void(bool)> done) override { done(notifications_available); }
  void notify(const NotificationRequest& request, std::function<void(std::optional<std::string>)> done) override;

  bool notifications_available = true;
  std::vector<NotificationRequest> notifications;

 private:
  std::mutex mutex_;
};

}  // namespace velmor
