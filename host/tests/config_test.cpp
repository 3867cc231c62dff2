// The generated configuration and the version it reports.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/semver.h"

namespace velmor {
const EmbeddedAssets& fixture_assets();
}

namespace {

using namespace velmor;
using Json = nlohmann::json;

TEST(GeneratedContext, HoldsIdentityWindowAndPluginSettings) {
  auto ctx = generated_context(fixture_assets());
  EXPECT_EQ(ctx->config.identifier, "com.velmor.app");
  EXPECT_EQ(ctx->package.version.to_string(), "1.7.21");
  EXPECT_EQ(ctx->package.authors, "Velmor Labs LLC");
  EXPECT_EQ(ctx->default_window_icon.rgba.size(), 4096u);
  EXPECT_FALSE(ctx->tray_icon.has_value());

  ASSERT_EQ(ctx->config.windows.size(), 1u);
  const WindowDefinition* main = ctx->config.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 720);
  EXPECT_EQ(main->min_width, 800);
  EXPECT_EQ(main->min_height, 600);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->center);
  ASSERT_TRUE(main->background_color.has_value());
  EXPECT_EQ(main->background_color->r, 0x1b);
  EXPECT_EQ(main->background_color->g, 0x0b);
  EXPECT_EQ(main->background_color->b, 0x18);

  // Both sides are compared as parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(*ctx->config.plugin_settings("deep-link"), Json::parse(R"({"desktop":{"schemes":["velmor"]}})"));
  const Json& updater = *ctx->config.plugin_settings("updater");
  const std::string endpoint = updater["endpoints"][0];
  // Only the scheme and the end of the path are checked, which leaves the host name free to
  // change. The placeholders must still be unexpanded here.
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/update/stable/{{target}}-{{arch}}.json"));
  EXPECT_EQ(updater["windows"]["installMode"], "passive");
  // A plugin without settings gives a null pointer, not an empty object, so callers must check
  // before they dereference.
  EXPECT_EQ(ctx->config.plugin_settings("fs"), nullptr);
  EXPECT_EQ(ctx->config.build.dev_url.origin(), "http://127.0.0.1:4500");
}

// Number parts compare as numbers, so 21 is above 3 and 10 above 7, where text order would say
// otherwise. A pre-release sorts below its release, its numeric parts also compare as numbers (2
// below 11) and sort below words, and build metadata does not count.
TEST(SemVer, OrdersAsSemanticVersions) {
  const auto v = SemVer::parse("1.7.21");
  EXPECT_GT(v, SemVer::parse("1.7.3"));
  EXPECT_LT(v, SemVer::parse("1.10.0"));
  EXPECT_LT(SemVer::parse("1.7.21-beta.2"), v);
  EXPECT_LT(SemVer::parse("1.7.21-beta.2"), SemVer::parse("1.7.21-beta.11"));
  EXPECT_LT(SemVer::parse("1.7.21-1"), SemVer::parse("1.7.21-alpha"));
  EXPECT_EQ(SemVer::parse("1.7.21+build.5"), v);
  // In order: nothing at all, a part too few, a part too many, a leading zero, a letter for a
  // number, an empty pre-release, and a numeric pre-release with a leading zero.
  for (const char* bad : {"", "1.7", "1.7.21.1", "01.7.21", "1.x.21", "1.7.21-", "1.7.21-01"}) {
    EXPECT_THROW(SemVer::parse(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
