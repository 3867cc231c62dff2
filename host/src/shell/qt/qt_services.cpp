/*
 * Builds the launcher, notifier, dialogs and global shortcuts together with one object that owns
 * them, and lends them out by reference, so a reference from an accessor must not be used after
 * that object is gone.
 */
#include "shell/qt/qt_services.h"

namespace velmor {
namespace {

class QtServices final : public DesktopServices {
 public:
  Launcher& launcher() override { return *launcher_; }
  Notifier& notifier() override { return *notifier_; }
  Dialogs& dialogs() override { return *dialogs_; }
  GlobalShortcuts& shortcuts() override { return *shortcuts_; }

 private:
  std::unique_ptr<Launcher> launcher_ = make_xdg_launcher();
  std::unique_ptr<Notifier> notifier_ = make_dbus_notifier();
  std::unique_ptr<Dialogs> dialogs_ = make_qt_dialogs();
  std::unique_ptr<GlobalShortcuts> shortcuts_ = make_x11_shortcuts();
};

}  // namespace

std::unique_ptr<DesktopServices> make_qt_services() { return std::make_unique<QtServices>(); }

}  // namespace velmor
