// Commands of the notifications: a rich notification with the sender's avatar
// and a deep link, and the desktop's notification settings.
#include <array>
#include <filesystem>

#include "app/diagnostics.h"
#include "app/paths.h"
#include "commands/command_table.h"
#include "deep_link/deep_link.h"
#include "notifications/rich_notification.h"
#include "platform/privacy_settings.h"
#include "platform/toast_presenter.h"
#include "shell/desktop_services.h"

namespace velmor {
namespace {

// The desktop's notifier, reached from a task: its calls are made on the
// main thread, where the notifier answers.
class MainThreadNotifier final : public Notifier {
 public:
  explicit MainThreadNotifier(Shell& shell) : shell_(shell) {}
  void available(std::function<void(bool)> done) override {
    shell_.run_on_main_thread([this, done = std::move(done)] { shell_.services().notifier().available(done); });
  }
  // The request is copied into the closure because the main thread may run it after this call has
  // returned and the caller's reference is gone.
  void notify(const NotificationRequest& request, std::function<void(std::optional<std::string>)> done) override {
    shell_.run_on_main_thread(
        [this, request, done = std::move(done)] { shell_.services().notifier().notify(request, done); });
  }

 private:
  Shell& shell_;
};

Outcome show_rich_notification(Call& c) {
  // Braces evaluate from left to right, so argument errors come up in the order title, body,
  // iconUrl, deepLink, before any avatar or toast work starts.
  RichNotificationRequest request{c.args.text("title"), c.args.text("body"), c.args.optional_text("iconUrl"),
                                  c.args.optional_text("deepLink")};
  const std::string identifier = c.shell.context().config.identifier;
  std::optional<std::filesystem::path> image;
  // An icon with another scheme, such as "data:", or with an upper-case one is no error: the toast
  // is built without an image.
  if (request.icon_url && (request.icon_url->starts_with("https://") || request.icon_url->starts_with("http://"))) {
    image = avatar_for(request.icon_url, avatar_cache_dir(identifier));
  }
  const std::string xml = build_toast_xml(request.title, request.body, image, request.deep_link);
  // Callbacks capture this reference and not `c`, which ends with the command while an activation
  // can come later.
  Shell& shell = c.shell;
  MainThreadNotifier notifier(shell);
  // Activation opens the link as a second launch with it would.
  auto on_launch = [&shell](std::string link) {
    shell.run_on_main_thread([&shell, link = std::move(link)] {
      // The overload with an error code does not throw; if the current folder cannot be read, an
      // empty path is passed on.
      std::error_code ec;
      on_second_instance(shell, {program_path().string(), link}, std::filesystem::current_path(ec).string());
    });
  };
  if (auto error = present_toast(notifier, xml, toast_app_user_model_id(identifier), on_launch)) {
    return Outcome::failure(*error);
  }
  return Outcome::success(true);
}

// A failure to open the page is logged and answered as a successful `false`, so the calling page
// gets a value to test and not a rejection. `show_rich_notification` instead rejects with the
// error text.
Outcome open_notification_settings(Call&) {
  if (auto error = open_notification_settings_page()) {
    log_error("[Notification] Failed to open settings: " + *error);
    return Outcome::success(false);
  }
  log_info("[Notification] Opened Windows notification settings");
  return Outcome::success(true);
}

// Showing is detached, so building the toast and getting the avatar do not hold up the thread that
// dispatches; opening the settings runs inline.
const std::array<CommandEntry, 2> kTable = {{
    {{"show_rich_notification", kDetached, true}, show_rich_notification},
    {{"open_notification_settings", kInline, true}, open_notification_settings},
}};

}  // namespace

std::span<const CommandEntry> notification_commands() { return kTable; }

}  // namespace velmor
