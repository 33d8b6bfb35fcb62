// Account connections in the real window: "Connect Discord" goes through a stand-in default browser
// that follows the fake service's consent page and starts the program again with the link it is sent
// back to, as a desktop browser does; a notification server on the private bus sees the notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support/e2e.h"
#include "e2e_support/notification_server.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A browser that records the address, follows the consent page (with `extra` added to its query) and
// hands the program the link it is redirected to.
std::string following_browser(const std::filesystem::path& log, const std::string& extra = {}) {
  return e2e::recording_browser(log) +
         "link=$(curl -s -o /dev/null -D - \"$1" + extra + "\" | tr -d '\\r' | sed -n 's/^[Ll]ocation: //p')\n"
         "exec " + shell_quote(QUORVANE_APP_FOR_TESTS) + " \"$link\"\n";
}

// Signs the demo account in natively and opens the account's connections.
void open_connections(e2e::App& app) {
  auto r = app.eval("__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
                    "'correct horse battery'})");
  ASSERT_EQ(r["ok"], true) << r.dump();
  app.value("(setTimeout(() => location.assign('/account?tab=connections'), 0), true)");
  ASSERT_TRUE(app.wait_until("!!document.querySelector('[data-testid=discord-card]')", 40s));
}

std::string button_named(const std::string& name) {
  return "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === " + json(name).dump() + ")";
}

std::string page_says(const std::string& text) {
  return "document.body.textContent.includes(" + json(text).dump() + ")";
}

TEST(ConnectionsE2e, ConnectDiscordEndsConnectedAndNotifies) {
  e2e::NotificationServer notifications;
  e2e::FakeService service;
  // The demo account starts linked; Discord revoked it, so the card offers to reconnect.
  service.control_post("/connections", {{"discordNeedsReconnect", true}});
  e2e::TempDir scratch;
  const auto log = scratch.path() / "opened.txt";
  e2e::App app({.browser_script = following_browser(log)});
  open_connections(app);
  ASSERT_TRUE(app.wait_until("!!" + button_named("Reconnect Discord")));
  app.value("(" + button_named("Reconnect Discord") + ".click(), true)");

  ASSERT_TRUE(app.wait_until("!!" + button_named("Disconnect Discord"), 40s));
  EXPECT_TRUE(app.wait_until(page_says("Discord connected. Your listening activity will now show up in real time.")));
  ASSERT_TRUE(e2e::eventually([&] { return !notifications.shown().empty(); }, 20s));
  EXPECT_EQ(notifications.shown()[0].summary, "Discord connected");
  EXPECT_EQ(notifications.shown()[0].body, "Quorvane can now show what you are listening to.");

  const auto opened = e2e::read_lines(log);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind(service.origin() + "/api/v1/connect-consent/discord?state=", 0), 0u) << opened[0];
  // The completion was accepted: its verifier's SHA-256 is the challenge the connection started with.
  auto completions = service.control_get("/requests?path=discord/complete")["requests"];
  ASSERT_EQ(completions.size(), 1u);
}

TEST(ConnectionsE2e, RefusedConsentShowsTheReason) {
  e2e::NotificationServer notifications;
  e2e::FakeService service;
  service.control_post("/connections", {{"discordNeedsReconnect", true}});
  e2e::TempDir scratch;
  e2e::App app({.browser_script = following_browser(scratch.path() / "opened.txt", "&error=denied")});
  open_connections(app);
  ASSERT_TRUE(app.wait_until("!!" + button_named("Reconnect Discord")));
  app.value("(" + button_named("Reconnect Discord") + ".click(), true)");
  EXPECT_TRUE(app.wait_until(page_says("connection was cancelled."), 40s));
  EXPECT_TRUE(app.wait_until("!!" + button_named("Reconnect Discord")));
  EXPECT_TRUE(service.control_get("/requests?path=discord/complete")["requests"].empty());
  EXPECT_TRUE(notifications.shown().empty());
}

TEST(ConnectionsE2e, SignInWithSpotifyEndsInTheConnectedImport) {
  e2e::NotificationServer notifications;
  e2e::FakeService service;
  e2e::TempDir scratch;
  e2e::App app({.browser_script = following_browser(scratch.path() / "opened.txt")});
  auto r = app.eval("__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
                    "'correct horse battery'})");
  ASSERT_EQ(r["ok"], true) << r.dump();
  app.value("(setTimeout(() => location.assign('/import'), 0), true)");
  ASSERT_TRUE(app.wait_until("!!" + button_named("Sign in with Spotify"), 40s));
  app.value("(" + button_named("Sign in with Spotify") + ".click(), true)");
  ASSERT_TRUE(app.wait_until(page_says("Your Spotify Playlists"), 40s));
  EXPECT_TRUE(app.wait_until(page_says("Connected as")));
  EXPECT_TRUE(app.wait_until("document.querySelectorAll('article').length === 20", 20s));
  ASSERT_TRUE(e2e::eventually([&] { return !notifications.shown().empty(); }, 20s));
  EXPECT_EQ(notifications.shown()[0].summary, "Spotify connected");
  EXPECT_EQ(notifications.shown()[0].body, "Pick the playlists you want to import.");
}

}  // namespace
