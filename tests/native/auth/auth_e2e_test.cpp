// Sign-in in the real program against the fake service: the browser sign-in round trip through a fake
// default browser and a second launch with the callback link, its failure outcomes, and a session that
// survives a restart in the Secret Service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "e2e_support/e2e.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kLookup = "secret-tool lookup service in.quorvane.desktop username refresh-token target default";

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

using e2e::Keyring;

// Starts a command in the page and keeps its outcome in window.__auth[name].
std::string start(const std::string& name, const std::string& command, const std::string& args) {
  return "(() => { (window.__auth ||= {})['" + name + "'] = null; window.__SHELL_INTERNALS__.invoke('" + command +
         "', " + args + ").then(v => window.__auth['" + name + "'] = {ok: true, v}, e => window.__auth['" + name +
         "'] = {ok: false, e}); return true; })()";
}
nlohmann::json outcome(e2e::App& app, const std::string& name, std::chrono::milliseconds timeout = 30s) {
  EXPECT_TRUE(app.wait_until("window.__auth && window.__auth['" + name + "']", timeout)) << name;
  return app.value("window.__auth['" + name + "']");
}

std::string state_of(const std::string& authorize_url) {
  std::smatch m;
  std::regex re("[?&]state=([^&]+)");
  return std::regex_search(authorize_url, m, re) ? m[1].str() : std::string();
}

// The authorize URLs the fake browser was given so far.
std::vector<std::string> opened(const fs::path& log) { return e2e::read_lines(log); }

bool wait_for_lines(const fs::path& log, size_t n) {
  return e2e::eventually([&] { return opened(log).size() >= n; }, 15s);
}

// What a browser sign-in needs: an unlocked keyring, the fake service, and a fake default browser
// that records every URL it is given in `log` and then runs `then` (a shell script, $1 the URL).
struct BrowserSignIn {
  Keyring keyring;
  e2e::FakeService service;
  e2e::TempDir scratch;
  const fs::path log = scratch.path() / "opened.txt";

  e2e::AppOptions options(const std::string& then = {}) const {
    e2e::AppOptions o;
    o.browser_script = e2e::recording_browser(log) + then;
    return o;
  }
};

TEST(SignInE2E, BrowserSignInRoundTripThroughTheDesktopBrowser) {
  BrowserSignIn s;
  // The fake browser follows the fake service's consent page, which sends it back to the program's
  // link scheme, and hands that link to the program as a desktop browser would.
  e2e::App app(s.options("link=$(curl -s -o /dev/null -D - \"$1\" | tr -d '\\r' | sed -n 's/^[Ll]ocation: //p')\n"
                         "exec " + shell_quote(QUORVANE_APP_FOR_TESTS) + " \"$link\"\n"));
  const fs::path& log = s.log;

  ASSERT_TRUE(app.value(start("a", "auth_oauth_start", "{provider: 'github'}")).get<bool>());
  auto r = outcome(app, "a");
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  EXPECT_EQ(r["v"]["signedIn"], true);
  EXPECT_EQ(r["v"]["user"]["email"], "demo@quorvane.test");
  EXPECT_TRUE(r["v"]["accessToken"].is_string());
  EXPECT_EQ(r["v"]["me"]["user"]["id"], r["v"]["user"]["id"]);

  auto urls = opened(log);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].rfind(s.service.origin() + "/api/v1/auth/oauth/github/consent?state=", 0), 0u) << urls[0];
  // The refresh token is in the Secret Service, not in a file.
  EXPECT_FALSE(e2e::output_of(kLookup).empty());
  EXPECT_FALSE(fs::exists(app.data_dir() / "session-refresh-token"));
  // The exchange carried a verifier that matches the challenge (the fake service checks it).
  auto exchanges = s.service.control_get("/requests?path=oauth/exchange");
  EXPECT_EQ(exchanges["requests"].size(), 1u);
}

TEST(SignInE2E, CallbackOutcomes) {
  BrowserSignIn s;
  e2e::App app(s.options());
  const fs::path& log = s.log;

  // A wrong state is ignored; the right one with a refused consent ends the sign-in.
  app.value(start("a", "auth_oauth_start", "{provider: 'google'}"));
  ASSERT_TRUE(wait_for_lines(log, 1));
  const std::string state_a = state_of(opened(log)[0]);
  ASSERT_FALSE(state_a.empty());
  EXPECT_EQ(app.launch_again({"quorvane://auth/callback?code=x&state=not-" + state_a}), 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(app.value("window.__auth['a']"), nullptr);
  EXPECT_EQ(app.launch_again({"quorvane://auth/callback?error=unauthenticated&state=" + state_a}), 0);
  EXPECT_EQ(outcome(app, "a"), nlohmann::json({{"ok", false}, {"e", "Sign in was not completed."}}));

  // Another error value.
  app.value(start("b", "auth_oauth_start", "{provider: 'discord'}"));
  ASSERT_TRUE(wait_for_lines(log, 2));
  EXPECT_EQ(app.launch_again({"quorvane://auth/callback?error=access_denied&state=" + state_of(opened(log)[1])}), 0);
  EXPECT_EQ(outcome(app, "b"), nlohmann::json({{"ok", false}, {"e", "Sign in failed."}}));

  // A second sign-in cancels the first; the second completes with its own callback.
  app.value(start("c", "auth_oauth_start", "{provider: 'google'}"));
  ASSERT_TRUE(wait_for_lines(log, 3));
  app.value(start("d", "auth_oauth_start", "{provider: 'google'}"));
  EXPECT_EQ(outcome(app, "c"), nlohmann::json({{"ok", false}, {"e", "Sign in was cancelled."}}));
  ASSERT_TRUE(wait_for_lines(log, 4));
  auto consent = e2e::http("GET", opened(log)[3]);
  ASSERT_EQ(consent.status, 302);
  EXPECT_EQ(app.launch_again({consent.headers["location"]}), 0);
  auto d = outcome(app, "d");
  EXPECT_EQ(d["ok"], true) << d.dump();
  EXPECT_EQ(d["v"]["signedIn"], true);

  // An unknown provider makes no request.
  EXPECT_EQ(app.eval("window.__SHELL_INTERNALS__.invoke('auth_oauth_start', {provider: 'Google'})"),
            nlohmann::json({{"ok", false}, {"error", "That sign-in method is not available."}}));
}

TEST(SignInE2E, WaitTimesOut) {
  BrowserSignIn s;
  auto options = s.options();
  options.env["QUORVANE_TEST_TIME_SCALE"] = "0.01";  // 300 s → 3 s
  e2e::App app(options);
  const fs::path& log = s.log;
  app.value(start("a", "auth_oauth_start", "{provider: 'google'}"));
  ASSERT_TRUE(wait_for_lines(log, 1));
  EXPECT_EQ(outcome(app, "a", 20s), nlohmann::json({{"ok", false}, {"e", "Sign in timed out."}}));
  // A late callback finds nothing pending.
  EXPECT_EQ(app.launch_again({"quorvane://auth/callback?code=x&state=" + state_of(opened(log)[0])}), 0);
}

// A keyring that waits for an unlock prompt nobody answers does not hang the sign-in: past the
// deadline (60 s, scaled here to 3 s) the prompt is dismissed and the token goes to the file vault.
TEST(SignInE2E, UnansweredUnlockPromptFallsBackToTheVault) {
  Keyring keyring(/*locked=*/true);
  e2e::FakeService service;
  e2e::App app({.env = {{"QUORVANE_TEST_TIME_SCALE", "0.05"}}});
  ASSERT_TRUE(app.value(start("login", "auth_login", "{email: 'demo@quorvane.test', password: 'correct horse battery'}"))
                  .get<bool>());
  auto r = outcome(app, "login", 30s);
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  EXPECT_EQ(r["v"]["signedIn"], true);
  EXPECT_TRUE(fs::exists(app.data_dir() / "session-refresh-token"));
  // No item in the keyring, locked or not (asked without unlocking anything).
  EXPECT_EQ(e2e::output_of("gdbus call --session --dest org.freedesktop.secrets --object-path "
                           "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.SearchItems "
                           "\"{'service': 'in.quorvane.desktop', 'username': 'refresh-token', 'target': 'default'}\""),
            "(@ao [], @ao [])");
  // The session is found again, without another prompt.
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('auth_has_session')", 10s), true);
  EXPECT_TRUE(app.value("window.__SHELL_INTERNALS__.invoke('auth_access_token')", 30s).is_string());
}

TEST(SignInE2E, SessionSurvivesARestart) {
  Keyring keyring;
  e2e::FakeService service;
  std::map<std::string, std::string> env;
  {
    e2e::App app;
    auto r = app.eval("window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
                      "'correct horse battery'})");
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["value"]["signedIn"], true);
    auto wrong = app.eval("window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'x'})");
    EXPECT_EQ(wrong, nlohmann::json({{"ok", false}, {"error", "Incorrect email or password."}}));
    auto home = app.environment().at("HOME");
    env = {{"HOME", home},
           {"XDG_DATA_HOME", home + "/.local/share"},
           {"XDG_CONFIG_HOME", home + "/.config"},
           {"XDG_CACHE_HOME", home + "/.cache"}};
  }
  e2e::AppOptions again;
  again.env = env;
  {
    e2e::App app(again);
    EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('auth_has_session')"), true);
    EXPECT_TRUE(app.value("window.__SHELL_INTERNALS__.invoke('auth_access_token')").is_string());
    auto status = app.value("window.__SHELL_INTERNALS__.invoke('auth_status')");
    EXPECT_EQ(status["signedIn"], true) << status.dump();
    EXPECT_EQ(status["user"]["email"], "demo@quorvane.test");
  }
  // The service ends every session: the next start's refresh is rejected and the program signs out.
  service.control_post("/tokens/revoke");
  e2e::App app(again);
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('auth_status')"),
            nlohmann::json({{"signedIn", false}, {"user", nullptr}, {"me", nullptr}, {"accessToken", nullptr}}));
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('auth_has_session')"), false);
  EXPECT_TRUE(e2e::output_of(kLookup).empty());
}

}  // namespace
