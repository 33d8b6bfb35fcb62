// URL parts and form-encoded queries as the link router and the sign-in callback read them.
#include <gtest/gtest.h>

#include "url/url.h"

namespace {

using Pairs = url::Pairs;

TEST(FormPairs, DecodesLikeABrowserForm) {
  struct Case {
    std::string query;
    Pairs pairs;
  };
  const std::vector<Case> cases{
      {"", {}},
      {"a=1&a=2&&b&c=x+y%21", {{"a", "1"}, {"a", "2"}, {"b", ""}, {"c", "x y!"}}},
      {"code=a%2Fb&state=S", {{"code", "a/b"}, {"state", "S"}}},
      {"k=v=w", {{"k", "v=w"}}},                        // split at the first "=" only
      {"=v&k=", {{"", "v"}, {"k", ""}}},
      {"%6B%65y=%E2%82%AC", {{"key", "\xE2\x82\xAC"}}},  // escapes in names too; UTF-8 kept
      {"a=%zz&b=%4&c=%", {{"a", "%zz"}, {"b", "%4"}, {"c", "%"}}},  // broken escapes stay as written
      {"a=%FF", {{"a", "\xEF\xBF\xBD"}}},               // not UTF-8: U+FFFD
      {"a=%E2%82", {{"a", "\xEF\xBF\xBD"}}},            // a cut sequence is one U+FFFD
      {"a=%C3%28", {{"a", "\xEF\xBF\xBD("}}},
      {"a=%2B", {{"a", "+"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(url::form_pairs(c.query), c.pairs) << c.query;
}

TEST(Parse, KeepsHostAndPathAsWritten) {
  auto u = url::parse("QUORVANE://Track/a%20b/c?x=1#f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "quorvane");
  EXPECT_EQ(u->host, "Track");
  EXPECT_EQ(u->path, "/a%20b/c");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "f");
  EXPECT_EQ(url::path_segments(*u), (std::vector<std::string>{"a%20b", "c"}));

  auto opaque = url::parse("about:blank");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->host);
  EXPECT_TRUE(url::path_segments(*opaque).empty());

  EXPECT_FALSE(url::parse("no scheme here"));
  EXPECT_FALSE(url::parse("/relative/path"));
}

}  // namespace
