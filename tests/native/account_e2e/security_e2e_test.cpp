// The security section of the account settings in the real window: signing out everywhere and deleting
// the account both end the native session and land on the sign-in screen.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;

// The deletion test types this same password and later tries it against the service, so the three
// must stay equal.
const char* kSignIn =
    "__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'})";

// Page helpers: press the button whose text contains `text`; type into a field as a user would.
const char* kHelpers =
    "(window.__acct = {"
    "  press: (text) => { const b = [...document.querySelectorAll('button')].find((e) => !e.disabled && e.textContent.includes(text));"
    "                     if (b) b.click(); return !!b; },"
    "  type: (selector, value) => { const f = document.querySelector(selector); if (!f) return false;"
    "    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, value);"
    "    f.dispatchEvent(new Event('input', {bubbles: true})); return true; },"
    "}, true)";

// A window already signed in and showing the security tab. The service is declared first, so it is
// constructed before the app and outlives it.
struct SignedIn {
  e2e::FakeService fake;
  e2e::App app;

  // A constructor cannot use ASSERT, which returns from the function, so a failed step here is
  // recorded and the test goes on.
  SignedIn() {
    EXPECT_TRUE(app.wait_until("window.__QUORVANE_TEST__ !== undefined"));
    auto status = app.value(kSignIn);
    EXPECT_EQ(status["signedIn"], true) << status.dump();
    // The timer lets this evaluation return its value before the page is unloaded.
    app.value("(setTimeout(() => location.assign('/account?tab=security'), 0), true)");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(app.wait_until(
        "location.pathname === '/account' && [...document.querySelectorAll('button')]"
        ".some((b) => b.textContent.includes('Active Sessions'))",
        60s));
    // Installed after the navigation, because a full page load discards what was set on the old
    // window.
    app.value(kHelpers);
  }

  // Asks the native side, so the answer does not depend on what the page shows.
  bool signed_in() { return app.value("__SHELL_INTERNALS__.invoke('auth_has_session')") == true; }
};

TEST(AccountSecurity, SignOutEverywhereLandsOnSignInWithTheNativeSessionGone) {
  SignedIn s;
  ASSERT_TRUE(s.signed_in());
  ASSERT_EQ(s.app.value("__acct.press('Active Sessions')"), true);
  // press returns false until an enabled button with this text exists, so the wait repeats the
  // attempt and ends with the first click.
  ASSERT_TRUE(s.app.wait_until("__acct.press('Sign Out Everywhere')"));
  EXPECT_TRUE(s.app.wait_until("location.pathname === '/login'", 30s)) << s.app.eval("location.href").dump();
  EXPECT_FALSE(s.signed_in());
  // The service's own log shows that the sign-out reached it and was not just local.
  auto log = s.fake.control_get("/requests?path=%5E/api/v1/auth/logout-all$");
  EXPECT_FALSE(log["requests"].empty()) << log.dump();
}

TEST(AccountSecurity, DeletingTheAccountLandsOnSignInAndItsPasswordNoLongerSignsIn) {
  SignedIn s;
  ASSERT_EQ(s.app.value("__acct.press('Delete Account')"), true);
  // type returns false while the field is absent, so this also waits for the form to appear.
  ASSERT_TRUE(s.app.wait_until("__acct.type('input[type=password]', 'correct horse battery')"));
  ASSERT_EQ(s.app.value("__acct.type('input[placeholder=DELETE]', 'DELETE')"), true);
  // press skips disabled buttons, so the wait lasts until the page accepts both entries.
  ASSERT_TRUE(s.app.wait_until("__acct.press('Delete forever')"));
  EXPECT_TRUE(s.app.wait_until("location.pathname === '/login'", 30s)) << s.app.eval("location.href").dump();
  EXPECT_FALSE(s.signed_in());
  // Sent straight to the service, past the app, so the refusal must come from the service.
  auto login = e2e::http("POST", s.fake.origin() + "/api/v1/auth/login",
                         R"({"email":"demo@quorvane.test","password":"correct horse battery"})",
                         {"content-type: application/json"});
  EXPECT_GE(login.status, 400) << login.body;
}

}  // namespace
