// Opening the desktop's settings pages (microphone privacy, notifications):
// the settings program of the desktop, started without waiting for it.
#pragma once

#include <optional>
#include <string>

namespace velmor {

// Answers the error text when no settings program could be started.
std::optional<std::string> open_microphone_privacy_settings();

// The desktop's notification settings; the error text when none can be opened.
std::optional<std::string> open_notification_settings_page();

}  // namespace velmor
