/*
 * Records each request under the lock, then answers on the calling thread with the lock already
 * released.
 */
#include "platform/notifier.h"

namespace velmor {

void FakeNotifier::notify(const NotificationRequest& r, std::function<void(std::optional<std::string>)> done) {
  {
    std::lock_guard lock(mutex_);
    notifications.push_back(r);
  }
  done(notifications_available ? std::nullopt : std::optional<std::string>("no notification service"));
}

}  // namespace velmor
