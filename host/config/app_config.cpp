/*
 * Puts together the context that the desktop shell is built with. generated_context fills the
 * configuration from constants and build macros, then adds the icon, the package information and
 * the resolved permission table. Malformed addresses or versions throw, so the caller gets either
 * a complete context or an exception. The window and plugin lookups return pointers into the
 * finished configuration, or nullptr when nothing matches.
 */
#include "config/app_config.h"

#include <charconv>
#include <stdexcept>

#include "acl/permission_table.h"
#include "app/diagnostics.h"
#include "config/build_settings.h"

namespace velmor {
namespace {

constexpr std::string_view kVersion = "1.7.21";
constexpr std::string_view kIdentifier = "com.velmor.app";

WindowDefinition main_window() {
  WindowDefinition w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = "Velmor";
  w.width = 1280;
  w.height = 720;
  w.min_width = 800;
  w.min_height = 600;
  w.center = true;
  w.visible = false;      // the setup sequence shows it
  w.decorations = false;  // the web client draws its own title bar
  w.shadow = true;
  w.drag_drop_enabled = false;
  w.background_color = Rgba{0x1b, 0x0b, 0x18, 0xff};
  w.theme = "dark";
  w.zoom_hotkeys_enabled = false;
  w.use_https_scheme = false;
  return w;
}

nlohmann::json plugin_settings() {
  // The doubled braces are plain text here and stay in the address as they are.
  const std::string endpoint =
      std::string("https://") + VELMOR_BUILD_UPDATE_HOST + "/update/stable/{{target}}-{{arch}}.json";
  // A braced list becomes an object only if each element is a pair starting with a string;
  // otherwise it becomes an array. So {endpoint} is an array of one, and dropping the outer braces
  // around "desktop" would turn that object into a two-element array.
  return nlohmann::json{
      {"deep-link", {{"desktop", {{"schemes", {"velmor"}}}}}},
      {"updater",
       {{"endpoints", {endpoint}}, {"pubkey", VELMOR_BUILD_UPDATE_PUBKEY}, {"windows", {{"installMode", "passive"}}}}},
  };
}

}  // namespace

HttpAddress HttpAddress::parse(std::string_view text) {
  HttpAddress a;
  auto sep = text.find("://");
  if (sep == std::string_view::npos) throw std::invalid_argument("no scheme in '" + std::string(text) + "'");
  a.scheme = std::string(text.substr(0, sep));
  if (a.scheme != "http" && a.scheme != "https") {
    throw std::invalid_argument("unsupported scheme in '" + std::string(text) + "'");
  }
  std::string_view rest = text.substr(sep + 3);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  auto colon = authority.rfind(':');
  std::string_view host = authority;
  a.port = a.scheme == "https" ? 443 : 80;
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    auto port_text = authority.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first non-digit, so the end check refuses "80x", and an empty port
    // sets the error code. The range check must precede the cast to 16 bits, which would turn
    // 70000 into 4464.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
      throw std::invalid_argument("invalid port in '" + std::string(text) + "'");
    }
    a.port = static_cast<std::uint16_t>(port);
  }
  if (host.empty()) throw std::invalid_argument("no host in '" + std::string(text) + "'");
  a.host = std::string(host);
  return a;
}

std::string HttpAddress::origin() const {
  const std::uint16_t default_port = scheme == "https" ? 443 : 80;
  return scheme + "://" + host + (port == default_port ? "" : ":" + std::to_string(port));
}

// The first window with the label wins. The pointer is valid only while the window list is
// unchanged.
const WindowDefinition* AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

const nlohmann::json* AppConfig::plugin_settings(std::string_view plugin_id) const {
  auto it = plugins.find(std::string(plugin_id));
  return it == plugins.end() ? nullptr : &*it;
}

bool is_app_page_origin(const Context&, std::string_view origin) {
  // The embedded web client. Development builds load it from the same
  // embedded table, so no development-server origin is admitted.
  return origin == kAssetOrigin;
}

std::shared_ptr<const Context> generated_context(const EmbeddedAssets& assets) {
  if (fault_requested("context")) throw std::runtime_error("forced failure (VELMOR_TEST_FAIL=context)");

  auto ctx = std::make_shared<Context>();
  AppConfig& c = ctx->config;
  c.product_name = "Velmor";
  c.main_binary_name = "velmor";
  c.version = std::string(kVersion);
  c.identifier = std::string(kIdentifier);
  c.windows.push_back(main_window());
  c.build.dev_url = HttpAddress::parse(VELMOR_BUILD_DEV_SERVER_URL);
  c.build.frontend_dist = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.png",  "icons/icon.ico",    "icons/icon.icns"};
  c.plugins = plugin_settings();

  // Only the address is kept, so the assets must outlive the context.
  ctx->assets = &assets;
  ctx->default_window_icon = default_window_icon();
  // The version comes from the same constant as the configuration's, so the two agree.
  ctx->package = PackageInfo{
      .name = "Velmor",
      .version = SemVer::parse(kVersion),
      .authors = "Velmor Labs LLC",
      .description = "Desktop client for Velmor chat, voice and video",
      .short_name = "velmor",
  };
  ctx->permissions = acl::resolve_permission_table(acl::embedded_permission_data());
  return ctx;
}

}  // namespace velmor
