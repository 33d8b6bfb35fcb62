// Starting signed out without the service, in the real window: the sign-in form comes at once and says
// that the service cannot be reached, instead of the logo until the native request limit. "Refused" is
// a service that is not there at all (connections are refused at once); "stalled" accepts connections
// and never answers, as a network whose look-ups or connections hang does, and is decided by the page's
// bounded health probe.
#include <gtest/gtest.h>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;

const char* kLoginForm = "!!document.querySelector('form[aria-label=\"Log in with email\"]')";
const char* kLoginSaysUnreachable =
    "!!document.querySelector('form[aria-label=\"Log in with email\"]') && "
    "document.body.innerText.includes('Could not reach Quorvane. Try again.')";

// What is checked is what decides, not how fast a busy machine draws: the form and its words must not
// wait for a service request's 20 s limit. (The times themselves, well under a second and about 5 s
// after the page loads, are measured by hand with the release build, not here.)
// The form: with nothing asked of the service that could make it wait.
constexpr auto kAtOnce = 12s;
// A service that never answers is given up after the page's 5 s health probe, not the request limit.
constexpr auto kAfterProbe = 16s;

std::string page_state(e2e::App& app) {
  return app.eval("location.pathname + ' | ' + document.body.innerText.slice(0, 300)").dump();
}

TEST(OfflineStart, SignedOutWithTheServiceRefusedShowsTheSignInFormSayingSo) {
  // A keyring of the test's own, unlocked and empty, as a desktop session has one.
  e2e::Keyring keyring;
  // No fake service: every connection to the service origin is refused.
  e2e::App app;
  EXPECT_TRUE(app.wait_until(kLoginSaysUnreachable, kAtOnce)) << page_state(app);
}

TEST(OfflineStart, SignedOutWithTheServiceStalledShowsTheFormAtOnceAndTheNetworkTextAfterTheProbe) {
  e2e::Keyring keyring;
  e2e::FakeService fake;
  fake.control_post("/fail", {{"path", ".*"}, {"mode", "stall"}});
  e2e::App app;
  EXPECT_TRUE(app.wait_until(kLoginForm, kAtOnce)) << page_state(app);
  EXPECT_TRUE(app.wait_until(kLoginSaysUnreachable, kAfterProbe)) << page_state(app);
}

}  // namespace
