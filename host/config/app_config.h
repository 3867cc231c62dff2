// The application configuration fixed at build time and the generated context
// that the desktop shell is built with: identity, package information, the
// window definitions, build settings, plugin settings, the asset origin and
// the default window icon. Built once on the context thread, read-only after.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/semver.h"

namespace velmor {
namespace acl {
class PermissionTable;
}

struct EmbeddedAssets;

// Pages are served from memory under this origin (never the deep-link scheme).
inline constexpr std::string_view kAssetScheme = "velmor-app";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "velmor-app://localhost";

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0xff;
};

// A window of the configuration; fields not set keep the shell's defaults.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Velmor";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool focus = true, focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  std::optional<Rgba> background_color;
  std::optional<std::string> theme;  // "dark" or "light"; none follows the system
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, skip_taskbar = false;
};

struct HttpAddress {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;

  // Parses "http://host:port/path"; throws std::invalid_argument.
  static HttpAddress parse(std::string_view text);
  std::string origin() const;
};

struct BuildSettings {
  HttpAddress dev_url;
  std::string frontend_dist;  // relative to the configuration folder
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string short_name;
};

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};

struct AppConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  nlohmann::json plugins;  // one member per configured plugin identifier

  const WindowDefinition* window(std::string_view label) const;
  // The settings of a plugin, or nullptr when the plugin is not configured.
  const nlohmann::json* plugin_settings(std::string_view plugin_id) const;
};

struct Context {
  AppConfig config;
  const EmbeddedAssets* assets = nullptr;
  Icon default_window_icon;
  std::optional<Icon> tray_icon;
  PackageInfo package;
  std::shared_ptr<const acl::PermissionTable> permissions;
};

// The application icon, 32 x 32 RGBA, drawn when the program is compiled.
Icon default_window_icon();

// Whether a page of `origin` ("scheme://host[:port]") is one of the
// application's own pages, the only ones the permission table admits.
bool is_app_page_origin(const Context& context, std::string_view origin);

// Builds the generated context around the embedded assets. Throws on failure.
std::shared_ptr<const Context> generated_context(const EmbeddedAssets& assets);

}  // namespace velmor
