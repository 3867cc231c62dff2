// Showing toast XML on this desktop. Windows reads the XML itself; here the
// presenter parses it with libxml2, takes the title, body, image and launch
// link from it and hands them to the desktop's notifier (freedesktop
// notifications). Each step's failure is an error text with the step's prefix:
// "XmlDocument: ", "LoadXml: ", "toast: ", "notifier: ", "show: ".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notifier.h"

namespace velmor {

struct ToastContent {
  std::string title;
  std::string body;
  std::optional<std::string> image_path;  // a local file
  std::optional<std::string> launch;      // the protocol link opened on activation
};

// Parses the XML and reads the toast from it; the error text on failure.
struct ParsedToast {
  std::optional<ToastContent> toast;
  std::string error;
};
ParsedToast read_toast_xml(std::string_view xml);

// Shows the toast and waits for the notifier's answer, so it must not run on
// the thread that answers the notifier (the main thread for D-Bus).
// `on_launch` gets the launch link when the user activates the notification.
// Nothing on success, else the error text.
std::optional<std::string> present_toast(Notifier& notifier, std::string_view xml, std::string_view app_id,
                                         std::function<void(std::string link)> on_launch);

}  // namespace velmor
