// The URL parsing behind the deep-link check, on cases of the URL standard's
// test data for non-special schemes, and the deep-link rule itself.
#include "deep_link/url.h"

#include <gtest/gtest.h>

#include "deep_link/deep_link.h"

namespace {

using namespace velmor;

// Checks the URL parser by a table and then the deep-link rule built on it. Each row is parsed and
// serialized again, so the expected text shows the normalized form and not just that the input was
// accepted. The later tests read a scheme alone and pick a link out of an argument list, where the
// result is again the normalized link.
struct UrlCase {
  const char* input;
  const char* href;  // nullptr: the input does not parse
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.input; }

class UrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, MatchesTheStandard) {
  const UrlCase& c = GetParam();
  UrlParseResult r = parse_absolute_url(c.input);
  if (!c.href) {
    // The streamed text is evaluated when the expectation fails, which is just when there is a URL
    // to serialize.
    EXPECT_FALSE(r.url.has_value()) << r.url->serialize();
    return;
  }
  ASSERT_TRUE(r.url.has_value());
  EXPECT_EQ(r.url->serialize(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Standard, UrlParse,
    ::testing::Values(
        UrlCase{"VELMOR://dm/42", "velmor://dm/42"}, UrlCase{"velmor://DM/42", "velmor://DM/42"},
        UrlCase{"  velmor://dm/42\n ", "velmor://dm/42"}, UrlCase{"velmor://d\tm/4\n2", "velmor://dm/42"},
        UrlCase{"sc://ñ.test/", "sc://%C3%B1.test/"}, UrlCase{"sc://ñ?x", "sc://%C3%B1?x"}, UrlCase{"sc://?", "sc://?"},
        UrlCase{"sc://#", "sc://#"}, UrlCase{"sc://", "sc://"}, UrlCase{"sc:///x", "sc:///x"},
        UrlCase{"sc://%/", "sc://%/"}, UrlCase{"non-special://H%4fSt/path", "non-special://H%4fSt/path"},
        UrlCase{"non-special://test:@test/x", "non-special://test@test/x"},
        UrlCase{"non-special://:@test/x", "non-special://test/x"}, UrlCase{"sc://a@b@c/", "sc://a%40b@c/"},
        UrlCase{"sc://user:pa:ss@h/", "sc://user:pa%3Ass@h/"}, UrlCase{"sc://h:0080/", "sc://h:80/"},
        UrlCase{"sc://h:/", "sc://h/"}, UrlCase{"sc::a@example.net", "sc::a@example.net"},
        UrlCase{"sc:\\../", "sc:\\../"}, UrlCase{"sc:/pa/pa", "sc:/pa/pa"}, UrlCase{"a:\t foo.com", "a: foo.com"},
        UrlCase{"sc:a b?q", "sc:a b?q"}, UrlCase{"sc:a ?q", "sc:a%20?q"}, UrlCase{"sc:é", "sc:%C3%A9"},
        UrlCase{"non-spec:/.//", "non-spec:/.//"}, UrlCase{"non-spec:/..//", "non-spec:/.//"},
        UrlCase{"non-spec:/a/..//", "non-spec:/.//"}, UrlCase{"non-spec:/.//path", "non-spec:/.//path"},
        UrlCase{"non-spec:/a/..//path", "non-spec:/.//path"}, UrlCase{"sc://h/a/./b/../c", "sc://h/a/c"},
        UrlCase{"sc://h/a/%2e%2E/b", "sc://h/b"}, UrlCase{"sc://h/a b<c>\"d`{}", "sc://h/a%20b%3Cc%3E%22d%60%7B%7D"},
        UrlCase{"sc://h/?a b'\"#c d`", "sc://h/?a%20b'%22#c%20d%60"},
        UrlCase{"non-special://[1:2:0:0:5:0:0:0]/", "non-special://[1:2:0:0:5::]/"},
        UrlCase{"non-special://[1:2::3]:80/", "non-special://[1:2::3]:80/"},
        UrlCase{"sc://[::1.2.3.4]/", "sc://[::102:304]/"}, UrlCase{"sc://[0:0:0:0:0:0:0:0]", "sc://[::]"},
        UrlCase{"sc://\xff/", "sc://%EF%BF%BD/"},
        // Decoded before tabs and newlines go: the two stray bytes stay two.
        UrlCase{"velmor:x\xDE\r\x89", "velmor:x%EF%BF%BD%EF%BF%BD"},
        UrlCase{"velmor://h/\xE2\t\x82\n\xAC", "velmor://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        // Failures.
        UrlCase{"", nullptr}, UrlCase{"velmor", nullptr}, UrlCase{"1a:foo", nullptr}, UrlCase{":x", nullptr},
        UrlCase{"sc://@/", nullptr}, UrlCase{"sc://te@s:t@/", nullptr}, UrlCase{"sc://:/", nullptr},
        UrlCase{"sc://:12/", nullptr}, UrlCase{"sc://[/", nullptr}, UrlCase{"sc://\\/", nullptr},
        UrlCase{"sc://]/", nullptr}, UrlCase{"sc://a b/", nullptr}, UrlCase{"sc://a<b/", nullptr},
        UrlCase{"sc://h:65536/", nullptr}, UrlCase{"sc://h:1x/", nullptr}, UrlCase{"sc://[::1::2]/", nullptr},
        UrlCase{"sc://[1:2:3:4:5:6:7:8:9]/", nullptr}, UrlCase{"sc://[::1.2.3.256]/", nullptr}));

TEST(UrlScheme, IsReadForEverySchemeButSpecialOnesAreNotParsedHere) {
  // The leading space is dropped and the scheme is put in lower case.
  EXPECT_EQ(url_scheme(" HTTPS://example.com"), "https");
  EXPECT_EQ(url_scheme("no scheme"), std::nullopt);
  // Special schemes get an error of their own, so a caller can tell them from malformed input.
  EXPECT_EQ(parse_absolute_url("https://example.com/").error, UrlParseError::SpecialScheme);
}

// The first argument is the program's name, and the link must be the single one after it. A
// further argument voids the link, even a valid one.
TEST(DeepLinkRule, TakesExactlyOneLinkOfTheScheme) {
  const std::vector<std::string> schemes{"velmor"};
  using Args = std::vector<std::string>;
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "VELMOR://dm/42"}, schemes), "velmor://dm/42");
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "velmor://channels/1/2"}, schemes), "velmor://channels/1/2");
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor"}, schemes), std::nullopt);
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "velmor://dm/42", "x"}, schemes), std::nullopt);
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "https://example.com"}, schemes), std::nullopt);
  // The scheme is compared as a whole, so one that merely begins with "velmor" does not count.
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "velmorx://dm/42"}, schemes), std::nullopt);
  // The scheme fits, but the space in the host makes the parse fail, so there is no link.
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "velmor://a b/"}, schemes), std::nullopt);
  EXPECT_EQ(deep_link_in_arguments(Args{"velmor", "--minimized"}, schemes), std::nullopt);
}

}  // namespace
