// The desktop's services behind the plugins: opening a target with the
// system's handler, notifications, native dialogs and global shortcuts. Each
// is a platform interface (platform/launcher.h, notifier.h, dialogs.h,
// global_shortcuts.h) with its Linux implementation and a fake beside it; the
// Qt shell hands out the real ones, the headless shell the fakes. Every
// callback may run on any thread.
#pragma once

#include "platform/dialogs.h"
#include "platform/global_shortcuts.h"
#include "platform/launcher.h"
#include "platform/notifier.h"

namespace velmor {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  virtual Launcher& launcher() = 0;
  virtual Notifier& notifier() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual GlobalShortcuts& shortcuts() = 0;
};

}  // namespace velmor
