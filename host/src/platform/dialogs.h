// Native dialogs: messages and file pickers. The Qt shell shows Qt's own
// (dialogs_qt.cpp, on the main thread); the fake records the requests and
// answers as the test set it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor {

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

// Needs the Qt application object.
std::unique_ptr<Dialogs> make_qt_dialogs();

// For tests: answers at once with `accept_dialogs` and `picked`.
class FakeDialogs : public Dialogs {
 public:
  void message(const MessageDialogRequest& request, std::function<void(bool)> done) override;
  void pick(const FileDialogRequest& request,
            std::function<void(std::optional<std::vector<std::string>>)> done) override;

  std::vector<MessageDialogRequest> messages;
  std::vector<FileDialogRequest> pickers;
  bool accept_dialogs = true;
  std::optional<std::vector<std::string>> picked;
};

}  // namespace velmor
