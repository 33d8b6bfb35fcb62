// The access gate: callers, granted plug-in commands, refusal texts and the opener's URL scope.
#include "host/gate.h"

#include <gtest/gtest.h>

#include <set>

#include "config/app_config.h"
#include "config/grants.h"

namespace {

using shell::gate::Caller;
using shell::gate::check;

// Pins the complete grant list. Adding or removing a grant means changing the total here on
// purpose, and the two name lists below fix which window actions are in and which are out.
TEST(Grants, ResolveTo134CommandsWithTheTitleBarAndMiniPlayerWindowActions) {
  size_t total = 0;
  std::set<std::string> seen;
  for (const auto& g : config::plugin_grants()) {
    for (auto c : g.commands) {
      ++total;
      // `insert` reports false for a pair that was already seen. The plug-in name is part of the
      // key, so two plug-ins may both have a command called "show" without counting as a
      // duplicate.
      EXPECT_TRUE(seen.insert(std::string(g.plugin) + "|" + std::string(c)).second) << g.plugin << "|" << c;
    }
  }
  EXPECT_EQ(total, 134u);
  for (const char* c : {"minimize", "toggle_maximize", "close", "start_dragging", "set_size", "set_min_size",
                        "set_always_on_top", "set_position", "is_maximized", "is_fullscreen", "show", "hide",
                        "set_focus", "set_fullscreen", "set_resizable", "center", "maximize", "unmaximize",
                        "outer_size", "outer_position", "current_monitor"}) {
    EXPECT_TRUE(config::is_granted("window", c)) << c;
  }
  // Near neighbours of granted names: `maximize` and `unmaximize` are granted while `unminimize`
  // is not, and `set_min_size` is while `set_max_size` is not.
  for (const char* c : {"set_title", "set_decorations", "set_icon", "set_max_size", "unminimize", "set_theme",
                        "start_resize_dragging", "set_cursor_icon"}) {
    EXPECT_FALSE(config::is_granted("window", c)) << c;
  }
}

TEST(Gate, DecidesByCallerGrantAndPlugin) {
  // The baseline that is let through. The callers below depart from it in the window label, the
  // page address or one of the two flags, so a refusal can be traced to that difference.
  const Caller main{"main", "shell://localhost/index.html", true, true};
  const Caller remote{"main", "https://example.com/", true, true};
  const Caller other_window{"mini", "shell://localhost/index.html", true, true};
  const Caller subframe{"main", "shell://localhost/index.html", false, true};
  // The two blank callers differ only in the last flag. An about:blank page is accepted while that
  // flag is false and refused once it is true.
  const Caller blank_first{"main", "about:blank", true, false};
  const Caller blank_later{"main", "about:blank", true, true};
  // Starts with the same characters as the shell's own address but has a longer host, so a
  // comparison by prefix alone would wrongly accept it.
  const Caller lookalike{"main", "shell://localhost.evil/index.html", true, true};
  struct Case {
    const Caller& caller;
    const char* command;
    std::optional<std::string> refusal;
  };
  // An empty refusal means the call may go on. The gate lets the unknown name no_such_command
  // through, since finding out whether it exists is the dispatcher's work. A plug-in name without
  // "|" or with a capital letter is refused, and the updater has a text of its own instead of the
  // usual one.
  const Case cases[] = {
      {main, "plugin:window|set_size", std::nullopt},
      {remote, "plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL"},
      {other_window, "plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL"},
      {subframe, "plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL"},
      {lookalike, "plugin:window|set_size", "Command plugin:window|set_size not allowed by ACL"},
      {main, "plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
      {main, "plugin:window", "Command plugin:window not allowed by ACL"},
      {main, "plugin:fs|read_file", "Command plugin:fs|read_file not allowed by ACL"},
      {main, "plugin:Window|set_size", "Command plugin:Window|set_size not allowed by ACL"},
      {main, "plugin:updater|check", "plugin updater not found"},
      {main, "plugin:opener|open_url", std::nullopt},
      {main, "plugin:event|listen", std::nullopt},
      // The program's own commands pass to the dispatcher, but only from the shell's own content.
      {main, "auth_access_token", std::nullopt},
      {main, "no_such_command", std::nullopt},
      {blank_first, "auth_access_token", std::nullopt},
      {blank_later, "auth_access_token", "Command auth_access_token not allowed by ACL"},
      {remote, "auth_access_token", "Command auth_access_token not allowed by ACL"},
      {subframe, "auth_access_token", "Command auth_access_token not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.caller.page_url);
    // Compares the whole optional, so a refusal with the wrong wording fails just as a wrong
    // decision does.
    EXPECT_EQ(check(c.caller, c.command), c.refusal);
  }
}

TEST(Gate, OpenerScopeAllowsTheEightHttpsHostsOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://127.0.0.1/callback", true},  // the dev build's service host
      {"https://accounts.spotify.com/authorize?client_id=a&scope=b", true},
      {"https://discord.com/oauth2/authorize?x=1", true},
      {"https://discord.com", true},
      {"https://DISCORD.com/invite", true},
      {"HTTPS://discord.com/x", true},
      {"https://discord.com:443/x", true},
      {"https://discord.gg/abc", true},
      {"https://accounts.google.com/o/oauth2", true},
      {"https://github.com/login", true},
      {"https://play.google.com/store", true},
      {"https://www.instagram.com/quorvane", true},
      // Read as the web engine reads them: a stray "%" stays, dot segments resolve.
      {"https://github.com/login?next=%zz", true},
      {"https://github.com/a%zz/b#%zz", true},
      {"https://discord.com/x/../invite", true},
      {"https://discord.com:0443/x", true},
      {"https://discord.com/..", true},
      {"https://user:pw@discord.com/x", false},
      {"https://@discord.com/x", false},
      {"https://dis%63ord.com/x", true},
      {"https://discord.com%2Fevil.net/x", false},
      {"http://discord.com/x", false},
      {"https://canary.discord.com/x", false},
      {"https://discord.com.evil.net/x", false},
      {"https://discord.com@evil.net/x", false},
      {"https://evil.net@discord.com/x", false},
      {"https://discord.com:8443/x", false},
      {"https://evil.net/?u=https://discord.com/", false},
      {"https://instagram.com/x", false},
      {"https://github.com/a b", false},
      {"https://github.com/a\nb", false},
      // A backslash is a "/" to a browser but not to every handler: refused wherever it stands.
      {"https://discord.com\\@evil.net/x", false},
      {"https://discord.com\\evil.net/x", false},
      {"https://discord.com/x\\..\\..\\y", false},
      {"https://github.com/login?next=a\\b", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
      {"not a url", false},
  };
  for (auto [url, allowed] : cases) {
    EXPECT_EQ(shell::gate::opener_allows(url), allowed) << url;
  }
  EXPECT_EQ(shell::gate::opener_refusal("http://x"), "Not allowed to open url http://x");
  EXPECT_EQ(config::opener_scope().front(), "https://127.0.0.1/*");
}

// Test builds also admit the configured service origin as it stands (plain http on loopback with its
// port), so that the account connections can open the fake service's consent pages; release builds
// hold the eight https patterns only (scripts/check-release.sh counts them in the executable).
TEST(Gate, TestBuildsAdmitTheConfiguredServiceOrigin) {
  const auto& scope = config::opener_scope();
  // Eight fixed patterns plus the configured origin, which is added at the end, make nine.
  ASSERT_EQ(scope.size(), 9u);
  EXPECT_EQ(scope.back(), config::service_origin() + "/*");
  // Only that exact origin is added: the same kind of path on port 1 is refused, and so is the
  // name localhost.
  EXPECT_TRUE(shell::gate::opener_allows(config::service_origin() + "/api/v1/connect-consent/discord?state=s"));
  EXPECT_FALSE(shell::gate::opener_allows("http://127.0.0.1:1/api/v1/connect-consent/discord"));
  EXPECT_FALSE(shell::gate::opener_allows("http://localhost/x"));
}

TEST(Gate, GlobStarMatchesAnyRest) {
  EXPECT_TRUE(shell::gate::glob_match("https://a/*", "https://a/"));
  EXPECT_TRUE(shell::gate::glob_match("https://a/*", "https://a/b/c?d#e"));
  EXPECT_FALSE(shell::gate::glob_match("https://a/*", "https://ab/"));
  // The first star takes "XX" and the second "YY". Without the final "c" the same pattern fails,
  // because the whole text has to be used up.
  EXPECT_TRUE(shell::gate::glob_match("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(shell::gate::glob_match("a*b*c", "aXXbYY"));
}

}  // namespace
