// Microphone and camera for the application's own pages: requests from the
// application's origins are allowed without asking, every other origin is
// left to the web engine. Also opens the desktop's microphone privacy
// settings for the blocked-microphone dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/outcome.h"
#include "shell/shell.h"

namespace velmor {

// The asset origin, and in development builds the development server's.
std::vector<std::string> app_capture_origins(const Context& context);

// `uri` is one of `origins` exactly, or starts with one followed by "/",
// "?" or "#".
bool is_app_origin_uri(std::string_view uri, const std::vector<std::string>& origins);

// Allows the capture requests of the application's origins on `webview`.
void fix_webview_capture_permissions(Shell& shell, NativeWebview& webview);

// Always a boolean: whether the settings program was started.
Outcome open_microphone_settings();

}  // namespace velmor
