#include "voice/capture_permissions.h"

#include "app/diagnostics.h"
#include "platform/privacy_settings.h"

namespace velmor {

std::vector<std::string> app_capture_origins(const Context& context) {
  std::vector<std::string> origins{std::string(kAssetOrigin)};
#ifdef VELMOR_TEST_SWITCHES
  // Only a build with the test switches lets the development server's pages
  // use capture devices.
  origins.push_back(context.config.build.dev_url.origin());
#else
  (void)context;
#endif
  return origins;
}

bool is_app_origin_uri(std::string_view uri, const std::vector<std::string>& origins) {
  for (const auto& origin : origins) {
    if (!uri.starts_with(origin)) continue;
    if (uri.size() == origin.size()) return true;
    const char next = uri[origin.size()];
    if (next == '/' || next == '?' || next == '#') return true;
  }
  return false;
}

void fix_webview_capture_permissions(Shell& shell, NativeWebview& webview) {
  // The web engine keeps no saved capture permissions between runs, so
  // there is no saved refusal to reset: answering requests is all it takes.
  auto origins = app_capture_origins(shell.context());
  auto error = webview.add_permission_handler([origins = std::move(origins)](PermissionRequest& request) {
    const bool capture = request.kind == PermissionKind::Microphone || request.kind == PermissionKind::Camera ||
                         request.kind == PermissionKind::ScreenCapture;
    if (capture && is_app_origin_uri(request.uri, origins)) request.allowed = true;
  });
  if (error) {
    log_error("[Windows] Could not register the WebView2 permission handler: " + *error);
    return;
  }
  log_info("[Windows] Granting WebView2 capture-device permission requests for the app's origins");
}

Outcome open_microphone_settings() {
  if (auto error = open_microphone_privacy_settings()) {
    log_error("[Microphone] Failed to open settings: " + *error);
    return Outcome::success(false);
  }
  log_info("[Microphone] Opened the desktop's microphone privacy settings");
  return Outcome::success(true);
}

}  // namespace velmor
