// Opening the desktop's microphone privacy settings: the settings program of
// the desktop, started without waiting for it.
#pragma once

#include <optional>
#include <string>

namespace velmor {

// Answers the error text when no settings program could be started.
std::optional<std::string> open_microphone_privacy_settings();

}  // namespace velmor
