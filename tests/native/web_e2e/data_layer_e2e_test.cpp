// The web client's data layer in the real window: a signed-in request travels page -> api scheme ->
// service and back, and its answer validates against the client's contracts.
#include <gtest/gtest.h>

#include "e2e_support/e2e.h"

namespace {

const char* kSignIn =
    "window.__SHELL_INTERNALS__.invoke('auth_login', "
    "{email: 'demo@quorvane.test', password: 'correct horse battery'})";

// A request result without its (large) value: {ok, code}.
std::string summary(const std::string& call) {
  return call + ".then(r => ({ok: r.ok, code: r.ok ? null : r.failure.code, value: r.ok ? r.value : null}))";
}

TEST(DataLayer, SignedInRequestsTravelThroughTheApiSchemeAndValidate) {
  e2e::FakeService fake;
  e2e::App app;
  ASSERT_TRUE(app.wait_until("window.__QUORVANE_TEST__ !== undefined"));

  // The page uses the fake service's origin (a free port handed over at start), and its policy
  // admits a direct request there.
  EXPECT_EQ(app.value("__QUORVANE_TEST__.serviceOrigin"), fake.origin());
  EXPECT_EQ(app.value("fetch(__QUORVANE_TEST__.serviceOrigin + '/api/v1/health').then(r => r.status)"), 200);

  auto status = app.value(kSignIn);
  ASSERT_EQ(status["signedIn"], true) << status.dump();
  fake.control_post("/requests/clear");

  auto me = app.value(summary("__QUORVANE_TEST__.endpoints.fetchMe()"));
  ASSERT_EQ(me["ok"], true) << me.dump();
  EXPECT_EQ(me["value"]["user"]["email"], "demo@quorvane.test");

  auto library = app.value(summary("__QUORVANE_TEST__.endpoints.fetchLibrary()") + ".then(r => ({ok: r.ok, code: r.code}))");
  EXPECT_EQ(library["ok"], true) << library.dump();

  // What reached the service: the client's own headers and a bearer token, through the proxy.
  auto log = fake.control_get("/requests?path=%5E/api/v1/me$");
  ASSERT_TRUE(log.is_array() || log.contains("requests")) << log.dump();
  const auto& requests = log.is_array() ? log : log["requests"];
  ASSERT_FALSE(requests.empty()) << log.dump();
  const auto& headers = requests.back()["headers"];
  EXPECT_EQ(headers["x-quorvane-client"], "quorvane-desktop/1.13.1");
  EXPECT_EQ(headers["accept"], "application/json");
  EXPECT_EQ(headers["authorization"].get<std::string>().rfind("Bearer ", 0), 0u);
}

TEST(DataLayer, ServiceOutageIsANetworkFailureNotAnAnswer) {
  e2e::App app;  // no fake service: the proxy answers with its transport error
  ASSERT_TRUE(app.wait_until("window.__QUORVANE_TEST__ !== undefined"));
  auto r = app.value(summary("__QUORVANE_TEST__.endpoints.fetchMe()") + ".then(r => ({ok: r.ok, code: r.code}))");
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["code"], "network") << r.dump();
}

}  // namespace
