/*
 * Stores each request before running its callback, and the callback has returned by the time the
 * call does.
 */
#include "platform/dialogs.h"

namespace velmor {

void FakeDialogs::message(const MessageDialogRequest& r, std::function<void(bool)> done) {
  messages.push_back(r);
  done(accept_dialogs);
}

void FakeDialogs::pick(const FileDialogRequest& r, std::function<void(std::optional<std::vector<std::string>>)> done) {
  pickers.push_back(r);
  done(picked);
}

}  // namespace velmor
