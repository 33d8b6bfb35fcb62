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

// Credentials are not part of the host: kept apart, as written, for the checks that must see them.
TEST(Parse, KeepsCredentialsApartFromTheHost) {
  const struct {
    const char* text;
    std::optional<std::string> userinfo;
    std::string host;
  } cases[] = {
      {"https://example.com/", std::nullopt, "example.com"},
      {"https://user:pass@example.com/", "user:pass", "example.com"},
      {"https://@example.com/", "", "example.com"},
      {"https://a@b@example.com/x", "a@b", "example.com"},
      {"https://evil.net@discord.com/x", "evil.net", "discord.com"},
      {"https://example.com/a@b", std::nullopt, "example.com"},
  };
  for (const auto& c : cases) {
    auto u = url::parse(c.text);
    ASSERT_TRUE(u) << c.text;
    EXPECT_EQ(u->userinfo, c.userinfo) << c.text;
    EXPECT_EQ(u->host, c.host) << c.text;
  }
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

// Each row is what the WHATWG URL standard makes of the text (as a browser's URL object shows it);
// `ok` false: the standard refuses the text.
TEST(Parse, ReadsLinksAsTheUrlStandardDoes) {
  using std::nullopt;
  using O = std::optional<std::string>;
  struct Case {
    std::string text;
    bool ok;
    std::string scheme = {};
    O host = {};
    int port = -1;
    std::string path = {};
    O query = {};
    O fragment = {};
  };
  const std::vector<Case> cases{
      // Percent signs: a stray "%" is kept wherever the standard keeps it.
      {"quorvane://auth/callback?code=%zz&state=x", true, "quorvane", "auth", -1, "/callback", "code=%zz&state=x"},
      {"quorvane://auth/callback?code=%&state=%4", true, "quorvane", "auth", -1, "/callback", "code=%&state=%4"},
      {"quorvane://track/a%zz", true, "quorvane", "track", -1, "/a%zz"},
      {"quorvane://a%zzb/x", true, "quorvane", "a%zzb", -1, "/x"},
      {"https://example.com/a%zz?b=%zz#%zz", true, "https", "example.com", -1, "/a%zz", "b=%zz", "%zz"},
      {"https://ex%zzample.com/", false},
      {"https://ex%41mple.com/", true, "https", "example.com", -1, "/"},
      // Spaces: escaped in the path, query and fragment; refused in a host; cut around the text.
      {"quorvane://auth/callback?code=a b&state=x y#f g", true, "quorvane", "auth", -1, "/callback",
       "code=a%20b&state=x%20y", "f%20g"},
      {"https://example.com/a b?c d#e f", true, "https", "example.com", -1, "/a%20b", "c%20d", "e%20f"},
      {"  quorvane://track/a1\n ", true, "quorvane", "track", -1, "/a1"},
      {"quor\tvane://tr\nack/a1", true, "quorvane", "track", -1, "/a1"},
      {"quorvane:track/a b", true, "quorvane", nullopt, -1, "track/a b"},
      {"https://ex ample.com/", false},
      {"quorvane://a b/x", false},
      {"quorvane://a<b/x", false},
      // Case: schemes are lower-cased, web hosts too, other hosts and paths kept.
      {"QUORVANE://Track/A1", true, "quorvane", "Track", -1, "/A1"},
      {"HTTPS://EXAMPLE.com/Path", true, "https", "example.com", -1, "/Path"},
      {"http://SHELL.LOCALHOST/x", true, "http", "shell.localhost", -1, "/x"},
      // Ports: a scheme's default port is no port; digits only, at most 65535.
      {"https://example.com:443/", true, "https", "example.com", -1, "/"},
      {"https://example.com:0443/x", true, "https", "example.com", -1, "/x"},
      {"http://example.com:80/", true, "http", "example.com", -1, "/"},
      {"http://example.com:8080/", true, "http", "example.com", 8080, "/"},
      {"quorvane://auth:80/callback", true, "quorvane", "auth", 80, "/callback"},
      {"quorvane://auth:/callback", true, "quorvane", "auth", -1, "/callback"},
      {"http://localhost:/x", true, "http", "localhost", -1, "/x"},
      {"https://example.com:65536/", false},
      {"https://example.com:8a/", false},
      {"quorvane://:80/x", false},
      // Empty parts.
      {"quorvane:///track/a1", true, "quorvane", "", -1, "/track/a1"},
      {"quorvane://", true, "quorvane", "", -1, ""},
      {"quorvane://auth", true, "quorvane", "auth", -1, ""},
      {"quorvane://auth?", true, "quorvane", "auth", -1, "", ""},
      {"quorvane://auth/callback?#", true, "quorvane", "auth", -1, "/callback", "", ""},
      {"quorvane:", true, "quorvane", nullopt, -1, ""},
      {"quorvane://album//x9", true, "quorvane", "album", -1, "//x9"},
      {"https://", false},
      {"https://user@/", false},
      // Slashes, dots and credentials.
      {"https:example.com", true, "https", "example.com", -1, "/"},
      {"https:\\\\example.com\\a\\b", true, "https", "example.com", -1, "/a/b"},
      {"https:///example.com//a", true, "https", "example.com", -1, "//a"},
      {"quorvane://a\\b/c", false},
      {"quorvane://h/a/./b/../c/%2e%2E/d", true, "quorvane", "h", -1, "/a/d"},
      {"https://example.com/a/..", true, "https", "example.com", -1, "/"},
      {"https://user:pass@example.com/", true, "https", "example.com", -1, "/"},
      {"https://@example.com/", true, "https", "example.com", -1, "/"},
      // Addresses.
      {"http://[::1]:3000/", true, "http", "[::1]", 3000, "/"},
      {"http://[0:0:0:0:0:0:0:1]/", true, "http", "[::1]", -1, "/"},
      {"http://[1:0:0:2:0:0:0:3]/", true, "http", "[1:0:0:2::3]", -1, "/"},
      {"http://[::ffff:1.2.3.4]/", true, "http", "[::ffff:102:304]", -1, "/"},
      {"http://[::1/", false},
      {"http://127.1/", true, "http", "127.0.0.1", -1, "/"},
      {"http://0x7f.0.0.1/", true, "http", "127.0.0.1", -1, "/"},
      {"http://0177.0.0.1/", true, "http", "127.0.0.1", -1, "/"},
      {"http://4294967295/", true, "http", "255.255.255.255", -1, "/"},
      {"http://1.2.3.4.5/", false},
      {"http://256.1.1.1/", false},
      {"http://example.0x/", false},
      {"quorvane://127.1/x", true, "quorvane", "127.1", -1, "/x"},
      // Characters beyond ASCII, and the characters each part escapes.
      {"https://b\xC3\xBC" "cher.example/\xC3\xA4?\xC3\xA4#\xC3\xA4", true, "https", "xn--bcher-kva.example", -1,
       "/%C3%A4", "%C3%A4", "%C3%A4"},
      {"quorvane://B\xC3\xBC" "cher/x", true, "quorvane", "B%C3%BCcher", -1, "/x"},
      {"https://example.com/{a}`'?'`{}#`{}'", true, "https", "example.com", -1, "/%7Ba%7D%60'", "%27`{}", "%60{}'"},
      {"quorvane://h/{a}?'`", true, "quorvane", "h", -1, "/%7Ba%7D", "'`"},
      // Other schemes.
      {"about:blank", true, "about", nullopt, -1, "blank"},
      {"about:blank#x", true, "about", nullopt, -1, "blank", nullopt, "x"},
      {"mailto:someone@example.com", true, "mailto", nullopt, -1, "someone@example.com"},
      {"file:///home/u/x", true, "file", "", -1, "/home/u/x"},
      {"file://localhost/x", true, "file", "", -1, "/x"},
      {"a+b-c.d://x/", true, "a+b-c.d", "x", -1, "/"},
      {"1http://x/", false},
  };
  for (const auto& c : cases) {
    const auto u = url::parse(c.text);
    ASSERT_EQ(u.has_value(), c.ok) << c.text;
    if (!u) continue;
    EXPECT_EQ(u->text, c.text);
    EXPECT_EQ(u->scheme, c.scheme) << c.text;
    EXPECT_EQ(u->host, c.host) << c.text;
    EXPECT_EQ(u->port, c.port) << c.text;
    EXPECT_EQ(u->path, c.path) << c.text;
    EXPECT_EQ(u->query, c.query) << c.text;
    EXPECT_EQ(u->fragment, c.fragment) << c.text;
  }
}

}  // namespace
