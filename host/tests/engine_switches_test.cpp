// The web engine switches the host adds: the environment's own switches come
// first and win over the host's of the same name.
#include "app/engine_switches.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {
namespace {

TEST(EngineSwitches, MergesWithTheEnvironmentsSwitches) {
  constexpr std::array<std::string_view, 3> ours{"--a", "--b=1", "--js-flags=--x"};
  struct Case {
    std::string_view environment;
    std::string expected;
  };
  const Case cases[] = {
      {"", "--a --b=1 --js-flags=--x"},
      {"   \t\n", "--a --b=1 --js-flags=--x"},
      {"--fake-ui", "--fake-ui --a --b=1 --js-flags=--x"},
      // A name the environment holds keeps the environment's value, with or without one.
      {"--b=7", "--b=7 --a --js-flags=--x"},
      {"--b", "--b --a --js-flags=--x"},
      {"  --js-flags=--y   --a  ", "--js-flags=--y --a --b=1"},
      // Only whole names count.
      {"--bb=2", "--bb=2 --a --b=1 --js-flags=--x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_engine_switches(c.environment, ours), c.expected) << "environment: \"" << c.environment << '"';
  }
}

TEST(EngineSwitches, SoftwareCompositingOnlyWithoutAGraphicsDevice) {
  EXPECT_EQ(host_engine_switches(true), std::vector<std::string_view>{});
  EXPECT_EQ(host_engine_switches(false), std::vector<std::string_view>{"--disable-gpu"});
  EXPECT_EQ(merge_engine_switches("--use-fake-ui-for-media-stream", host_engine_switches(false)),
            "--use-fake-ui-for-media-stream --disable-gpu");
}

}  // namespace
}  // namespace velmor
