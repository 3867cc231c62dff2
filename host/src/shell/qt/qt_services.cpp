#include "shell/qt/qt_services.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <map>
#include <mutex>

#include "platform/global_shortcuts_x11.h"
#include "platform/programs.h"

namespace velmor {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QString qstr(const std::string& s) { return QString::fromStdString(s); }

class XdgLauncher final : public Launcher {
 public:
  std::optional<std::string> open(const std::string& target) override { return start_program("xdg-open", {target}); }
};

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

class QtDialogs final : public Dialogs {
 public:
  void message(const MessageDialogRequest& r, std::function<void(bool)> done) override {
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(qstr(r.title));
    box->setText(qstr(r.message));
    box->setIcon(r.kind == "error"     ? QMessageBox::Critical
                 : r.kind == "warning" ? QMessageBox::Warning
                                       : QMessageBox::Information);
    QPushButton* accept = nullptr;
    if (r.buttons == "YesNo") {
      accept = box->addButton(r.ok_label ? qstr(*r.ok_label) : QStringLiteral("Yes"), QMessageBox::YesRole);
      box->addButton(r.cancel_label ? qstr(*r.cancel_label) : QStringLiteral("No"), QMessageBox::NoRole);
    } else {
      accept = box->addButton(r.ok_label ? qstr(*r.ok_label) : QStringLiteral("OK"), QMessageBox::AcceptRole);
      if (r.buttons == "OkCancel") {
        box->addButton(r.cancel_label ? qstr(*r.cancel_label) : QStringLiteral("Cancel"), QMessageBox::RejectRole);
      }
    }
    box->setDefaultButton(accept);
    QObject::connect(box, &QMessageBox::finished, box, [box, accept, done] { done(box->clickedButton() == accept); });
    box->open();
  }

  void pick(const FileDialogRequest& r, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    auto* dialog = new QFileDialog(nullptr, qstr(r.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(r.save        ? QFileDialog::AnyFile
                        : r.directory ? QFileDialog::Directory
                        : r.multiple  ? QFileDialog::ExistingFiles
                                      : QFileDialog::ExistingFile);
    if (r.default_path) dialog->selectFile(qstr(*r.default_path));
    QStringList filters;
    for (const auto& [name, extensions] : r.filters) {
      QStringList globs;
      for (const auto& e : extensions) globs << QStringLiteral("*.") + qstr(e);
      filters << qstr(name) + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
      if (result != QDialog::Accepted) return done(std::nullopt);
      std::vector<std::string> paths;
      for (const QString& f : dialog->selectedFiles()) paths.push_back(f.toStdString());
      done(paths);
    });
    dialog->open();
  }
};

class QtServices final : public DesktopServices {
 public:
  Launcher& launcher() override { return launcher_; }
  Notifier& notifier() override { return notifier_; }
  Dialogs& dialogs() override { return dialogs_; }
  GlobalShortcuts& shortcuts() override { return *shortcuts_; }

 private:
  XdgLauncher launcher_;
  DBusNotifier notifier_;
  QtDialogs dialogs_;
  std::unique_ptr<GlobalShortcuts> shortcuts_ = make_x11_shortcuts();
};

}  // namespace

std::unique_ptr<DesktopServices> make_qt_services() { return std::make_unique<QtServices>(); }

}  // namespace velmor
