#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <map>
#include <mutex>

#include "platform/notifier.h"

namespace velmor {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Calls are made and answered on the main thread.
class DBusNotifier final : public Notifier {
 public:
  void available(std::function<void(bool)> done) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return done(false);
    auto msg = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetServerInformation"));
    watch(bus.asyncCall(msg, 5000), [done](QDBusPendingCallWatcher* w) { done(!w->isError()); });
  }

  void notify(const NotificationRequest& r, std::function<void(std::optional<std::string>)> done) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return done("There is no desktop session bus to show notifications on");
    uint replaces = 0;
    if (r.group) {
      std::lock_guard lock(mutex_);
      if (auto it = groups_.find(*r.group); it != groups_.end()) replaces = it->second;
    }
    auto msg = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    msg << QApplication::applicationDisplayName() << replaces << qstr(r.icon.value_or("")) << qstr(r.title)
        << qstr(r.body) << QStringList() << QVariantMap() << int(-1);
    auto group = r.group;
    watch(bus.asyncCall(msg, 5000), [this, done, group](QDBusPendingCallWatcher* w) {
      QDBusPendingReply<uint> reply = *w;
      if (reply.isError()) return done("The notification was not shown: " + reply.error().message().toStdString());
      if (group) {
        std::lock_guard lock(mutex_);
        groups_[*group] = reply.value();
      }
      done(std::nullopt);
    });
  }

 private:
  template <class F>
  static void watch(const QDBusPendingCall& call, F fn) {
    auto* watcher = new QDBusPendingCallWatcher(call, qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [fn, watcher] {
      fn(watcher);
      watcher->deleteLater();
    });
  }

  std::mutex mutex_;
  std::map<std::string, uint> groups_;
};

}  // namespace

std::unique_ptr<Notifier> make_dbus_notifier() { return std::make_unique<DBusNotifier>(); }

}  // namespace velmor
