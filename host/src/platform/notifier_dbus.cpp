/*
 * Sends notifications over the session bus with asynchronous calls, so the caller's callback
 * usually runs later, from the event loop. A plain-text body first needs the server's
 * capabilities, fetched once and then kept. The id the server answers with links the rest
 * together: it is stored per group so that the next notification replaces this one, and per
 * activation callback so that the server's signals find it.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <map>
#include <mutex>

#include "platform/notifier.h"

namespace velmor {
namespace {

// The same name serves as both the bus name and the interface name in the calls below.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Plain text as a body for servers that read a subset of HTML in bodies.
QString escape_markup(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

// Hears the server's "ActionInvoked" and "NotificationClosed" signals and
// runs the activation callback of the notification they name.
class NotificationActions : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void track(uint id, std::function<void()> on_activate) { pending_[id] = std::move(on_activate); }

 public Q_SLOTS:
  void action_invoked(uint id, const QString& key) {
    auto it = pending_.find(id);
    // Signals reach every listener on the bus, so ids of other programs' notifications turn up
    // here and are ignored.
    if (it == pending_.end() || key != QStringLiteral("default")) return;
    // The callback is moved out and its entry erased before it runs, so it runs at most once and
    // may itself lead to changes in the map.
    auto fn = std::move(it->second);
    pending_.erase(it);
    fn();
  }
  // A closed notification can no longer be activated, so its callback is freed; an unknown id does
  // nothing.
  void closed(uint id, uint) { pending_.erase(id); }

 private:
  std::map<uint, std::function<void()>> pending_;
};

namespace {

// Calls are made and answered on the main thread.
class DBusNotifier final : public Notifier {
 public:
  void available(std::function<void(bool)> done) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return done(false);
    auto msg = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetServerInformation"));
    // Any proper reply counts as a working service. An error, including no answer within 5000 ms,
    // counts as none.
    watch(bus.asyncCall(msg, 5000), [done](QDBusPendingCallWatcher* w) { done(!w->isError()); });
  }

  void notify(const NotificationRequest& r, std::function<void(std::optional<std::string>)> done) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return done("There is no desktop session bus to show notifications on");
    if (r.plain_body && !capabilities_) {
      // The body's form depends on the server: ask for its capabilities once.
      auto msg = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
      watch(bus.asyncCall(msg, 5000), [this, r, done](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> reply = *w;
        // A failed query is stored as an empty list, not left unset, so the repeated notify goes
        // on with the body unescaped instead of asking again without end.
        capabilities_ = reply.isError() ? QStringList() : reply.value();
        notify(r, done);
      });
      return;
    }
    // Zero asks for a new notification. If the first one of a group is answered with id 7, the
    // next of that group sends 7 and takes its place.
    uint replaces = 0;
    if (r.group) {
      std::lock_guard lock(mutex_);
      if (auto it = groups_.find(*r.group); it != groups_.end()) replaces = it->second;
    }
    QString body = qstr(r.body);
    // The capabilities are known here whenever plain_body is set, as the branch above returns
    // otherwise. With body-markup, "a < b" is sent as "a &lt; b".
    if (r.plain_body && capabilities_->contains(QStringLiteral("body-markup"))) body = escape_markup(body);
    QStringList actions;
    QVariantMap hints;
    if (r.on_activate) {
      // Actions are a flat list of key and label pairs; "default" is the key that action_invoked
      // waits for.
      actions << QStringLiteral("default") << QApplication::translate("Notifier", "Open");
      listen(bus);
    }
    if (r.icon) hints.insert(QStringLiteral("image-path"), qstr(*r.icon));
    auto msg = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The order and integer types must match the Notify signature, so replaces stays unsigned and
    // the timeout a signed int. A timeout of -1 leaves the duration to the server.
    msg << QApplication::applicationDisplayName() << replaces << qstr(r.icon.value_or("")) << qstr(r.title) << body
        << actions << hints << int(-1);
    // Copied because the request is only a reference and may be gone when the reply arrives.
    auto group = r.group;
    auto on_activate = r.on_activate;
    watch(bus.asyncCall(msg, 5000), [this, done, group, on_activate](QDBusPendingCallWatcher* w) {
      QDBusPendingReply<uint> reply = *w;
      if (reply.isError()) return done("The notification was not shown: " + reply.error().message().toStdString());
      if (group) {
        std::lock_guard lock(mutex_);
        groups_[*group] = reply.value();
      }
      if (on_activate && actions_) actions_->track(reply.value(), on_activate);
      done(std::nullopt);
    });
  }

 private:
  template <class F>
  static void watch(const QDBusPendingCall& call, F fn) {
    auto* watcher = new QDBusPendingCallWatcher(call, qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [fn, watcher] {
      fn(watcher);
      // The watcher is still emitting its signal here, so it is deleted from the event loop, not
      // at once.
      watcher->deleteLater();
    });
  }

  // Subscribes to the server's signals once, when a notification first
  // offers its default action.
  void listen(QDBusConnection& bus) {
    if (actions_) return;
    // Owned by the application object, so it is not deleted along with the notifier.
    actions_ = new NotificationActions(qApp);
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), actions_,
                SLOT(action_invoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), actions_, SLOT(closed(uint, uint)));
  }

  std::mutex mutex_;
  std::map<std::string, uint> groups_;
  // Unset means not asked yet; an empty list means asked, with nothing reported.
  std::optional<QStringList> capabilities_;
  NotificationActions* actions_ = nullptr;
};

}  // namespace

std::unique_ptr<Notifier> make_dbus_notifier() { return std::make_unique<DBusNotifier>(); }

}  // namespace velmor

#include "notifier_dbus.moc"
