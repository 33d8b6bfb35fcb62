// The account session: token freshness, shared refreshes, sign-out on rejection, the start-up status
// and its offline fallback, and the sign-in commands over it.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <limits>
#include <thread>

#include "auth/commands.h"
#include "fakes.h"
#include "config/identity.h"

namespace {
using namespace auth;
using namespace auth_test;

// Compares a status as its JSON text, so one check covers all four keys, nulls included.
std::string status_text(const VaultStatus& s) { return to_json(s).dump(); }

// A token is fresh only while more than 60,000 ms remain: with exactly 60,000 left it counts as
// stale, with 60,001 it does not.
TEST(AuthSession, FreshnessBoundaryIsSixtySecondsExclusive) {
  const std::int64_t now = 1'700'000'000'000;
  EXPECT_FALSE(is_fresh(now + 60'000, now));
  EXPECT_TRUE(is_fresh(now + 60'001, now));
  EXPECT_FALSE(is_fresh(0, now));
  EXPECT_TRUE(is_fresh(std::numeric_limits<std::int64_t>::max(), now));
  // Far in the past: the subtraction would overflow; such a token is not fresh.
  EXPECT_FALSE(is_fresh(std::numeric_limits<std::int64_t>::min(), now));
  // Here 59,999 ms remain, so the token is stale. Taking 60,000 from this expiry would go below
  // the smallest 64-bit value, so the answer must not rest on that subtraction.
  EXPECT_FALSE(is_fresh(std::numeric_limits<std::int64_t>::min() + 59'999, std::numeric_limits<std::int64_t>::min()));
}

// The clock is the fixture's now field and moves only when the test changes it, which makes the
// boundary exact to the millisecond.
TEST(AuthSession, TokenIsUsedUntilSixtySecondsBeforeExpiry) {
  Fixture f;
  f.service.on("/api/v1/auth/refresh", [&](const Recorded&) {
    return FakeService::reply(200, pair_json("new", "r2", f.now + 900'000));
  });
  f.store.token = "r1";
  // adopt answers an error only when it fails, so a false result means that the pair is now the
  // session's.
  ASSERT_FALSE(f.state->adopt(TokenPair{"old", "r1", f.now + 60'001}));

  auto t = f.state->access_token();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.value(), "old");
  EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), 0);
  // auth_refresh while fresh also answers the current token without a request.
  EXPECT_EQ(auth_refresh(*f.state).value(), "old");
  EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), 0);

  f.now += 1;  // now exactly 60 s before expiry
  // The expiry was set 60,001 ms ahead and the clock moved by 1, so 60,000 remain and this call
  // has to refresh.
  t = f.state->access_token();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.value(), "new");
  EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), 1);
  EXPECT_EQ(f.store.get(), "r2");  // rotated token stored
  auto req = f.service.all().back();
  EXPECT_EQ(req.method, "POST");
  // The refresh is authorised by the refresh token in its body. The stale access token is not sent
  // along, as the next check shows.
  EXPECT_EQ(req.body, R"({"refreshToken":"r1"})");
  EXPECT_FALSE(req.header("authorization"));
  EXPECT_EQ(req.header("x-quorvane-client"), std::string("quorvane-desktop/") + config::kVersion);
  EXPECT_EQ(req.header("content-type"), "application/json");
  EXPECT_EQ(req.timeout, std::chrono::milliseconds(20000));
}

// The first refresh is held back inside the service until the second caller has read the clock,
// which it does to judge the token. Without that hold the first refresh could finish early, and
// the second caller would simply find a fresh token.
TEST(AuthSession, ConcurrentTokenNeedsShareOneRefresh) {
  Fixture f;
  f.store.token = "r1";
  ASSERT_FALSE(f.state->adopt(TokenPair{"stale", "r1", f.now + 60'000}));
  // The first refresh is answered only once the second caller has found the token stale too: it must
  // then wait for that refresh instead of sending its own.
  std::atomic<int> reads_before_second{std::numeric_limits<int>::max()};
  std::atomic<int> calls{0};
  f.service.on("/api/v1/auth/refresh", [&](const Recorded&) {
    int n = ++calls;
    if (n == 1) {
      // Ends once the clock has been read after the recorded count. The limit of 10,000 rounds of
      // at least 1 ms each, so 10 s or more, lets a broken build fail its checks instead of
      // hanging.
      for (int i = 0; i < 10'000 && f.clock_reads.load() <= reads_before_second.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // The tokens carry the number of the call, so a second refresh would show up as "tok2" in one
    // of the results.
    return FakeService::reply(200, pair_json("tok" + std::to_string(n), "r" + std::to_string(n + 1), f.now + 900'000));
  });
  std::optional<std::string> a, b;
  std::thread ta([&] { a = f.state->access_token().value(); });
  while (calls.load() == 0) std::this_thread::yield();
  // The first caller is inside its request by now and reads the clock no more, so any further read
  // comes from the second caller.
  reads_before_second = f.clock_reads.load();
  std::thread tb([&] { b = f.state->access_token().value(); });
  ta.join();
  tb.join();
  // Without this check the test could pass for the wrong reason, with the handler's loop having
  // run out before the second caller looked.
  EXPECT_GT(f.clock_reads.load(), reads_before_second.load()) << "the second caller never looked at the token";
  EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), 1);
  EXPECT_EQ(a, "tok1");
  EXPECT_EQ(b, "tok1");
}

// The parameter is the HTTP status with which the service rejects the refresh.
class RefreshRejected : public ::testing::TestWithParam<int> {};

TEST_P(RefreshRejected, SignsOut) {
  Fixture f;
  f.store.token = "r1";
  f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });
  ASSERT_FALSE(f.state->adopt(TokenPair{"a1", "r1", f.now + 900'000}));
  // Loads the profile into the session first, so that the signed-out status at the end shows it
  // was cleared and not merely never there.
  ASSERT_TRUE(f.state->load_user().ok());
  f.now += 900'000;  // expired
  f.service.on("/api/v1/auth/refresh", [&](const Recorded&) {
    return FakeService::reply(GetParam(), R"({"error":{"code":"invalid_token","message":"Session ended."}})");
  });
  auto t = auth_refresh(*f.state);
  // A rejected refresh is no error for the caller: the result is ok and holds no token, which
  // means signed out.
  ASSERT_TRUE(t.ok());
  EXPECT_FALSE(t.value());
  EXPECT_FALSE(f.store.get());
  EXPECT_FALSE(auth_has_session(*f.state));
  EXPECT_EQ(status_text(f.state->serve_status()), R"({"signedIn":false,"user":null,"me":null,"accessToken":null})");
}
// These two statuses end the session. The other failures, such as 500 or no answer at all, keep
// it, as a later test checks.
INSTANTIATE_TEST_SUITE_P(Statuses, RefreshRejected, ::testing::Values(401, 403));

// A sign-out or a new sign-in while a refresh is out wins over the refresh's late answer.
TEST(AuthSession, SessionChangedDuringARefreshKeepsTheChange) {
  // The stored and token fields are what must remain once both the change and the late refresh
  // answer are through. They depend only on the change, not on the status of the refresh.
  struct Case {
    const char* name;
    int refresh_status;
    bool sign_in_again;  // else sign out
    std::optional<std::string> stored, token;
  } cases[] = {
      {"sign-out, refresh accepted", 200, false, std::nullopt, std::nullopt},
      {"sign-out, refresh rejected", 401, false, std::nullopt, std::nullopt},
      {"new sign-in, refresh accepted", 200, true, "r-login", "a-login"},
      {"new sign-in, refresh rejected", 401, true, "r-login", "a-login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.store.token = "r1";
    // The latches fix the order: sent opens when the refresh has reached the service, and changed
    // holds back its answer until the sign-out or sign-in is done. A latch works only once, so
    // each case makes its own.
    std::latch sent(1), changed(1);
    f.service.on("/api/v1/auth/refresh", [&](const Recorded&) {
      sent.count_down();
      changed.wait();
      return c.refresh_status == 200 ? FakeService::reply(200, pair_json("a2", "r2", f.now + 900'000))
                                     : FakeService::reply(401, R"({"error":{"message":"Session ended."}})");
    });
    Result<std::optional<std::string>> refreshed = std::optional<std::string>();
    std::thread refresh([&] { refreshed = auth_refresh(*f.state); });
    sent.wait();
    // Both branches have to return while the refresh is still held in the handler. If either
    // waited for that refresh to end, neither side could go on and the test would hang.
    if (c.sign_in_again) {
      ASSERT_FALSE(f.state->adopt(TokenPair{"a-login", "r-login", f.now + 900'000}));
    } else {
      auth_forget(*f.state);
    }
    changed.count_down();
    refresh.join();
    ASSERT_TRUE(refreshed.ok());
    // The caller of the overtaken refresh gets the token of the session as it is now: "a-login"
    // after a new sign-in, nothing after a sign-out, and never "a2".
    EXPECT_EQ(refreshed.value(), c.token);
    EXPECT_EQ(f.store.get(), c.stored);
    EXPECT_EQ(auth_has_session(*f.state), c.stored.has_value());
    auto token = f.state->access_token();
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token.value(), c.token);
  }
}

// None of these answers says that the refresh token is invalid, so signing out would throw away a
// session that may still work. The caller gets a message and the token stays stored.
TEST(AuthSession, RefreshFailuresOtherThanRejectionKeepTheSession) {
  struct Case {
    std::function<net::Result()> answer;
    std::string message;
  } cases[] = {
      {[] { return FakeService::reply(500, R"({"error":{"message":"Down for maintenance."}})"); },
       "Down for maintenance."},
      {[] { return FakeService::reply(502, "<html></html>"); }, "Something went wrong. Try again."},
      {[] { return FakeService::reply(200, R"({"accessToken":"x"})"); }, "The server returned an unexpected answer."},
      {[] { return net::Result(net::TransportError{"refused"}); },
       "Connection lost. Check your network and try again."},
  };
  for (auto& c : cases) {
    Fixture f;
    f.store.token = "r1";
    f.service.on("/api/v1/auth/refresh", [&](const Recorded&) { return c.answer(); });
    auto t = f.state->refresh();
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(to_json(t.error()).get<std::string>(), c.message);
    EXPECT_EQ(f.store.get(), "r1");
    EXPECT_TRUE(auth_has_session(*f.state));
    // The next call tries again with its own request.
    (void)f.state->access_token();
    // One request comes from refresh and one from access_token: a failed refresh is not remembered
    // and does not block the next try.
    EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), 2);
  }
}

// The service has issued "r2", but the store cannot keep it. The caller gets the store's message
// instead of "a2", although the refresh itself went through.
TEST(AuthSession, RotatedTokenThatCannotBeStoredIsAnError) {
  Fixture f;
  f.store.token = "r1";
  f.service.on("/api/v1/auth/refresh",
               [&](const Recorded&) { return FakeService::reply(200, pair_json("a2", "r2", f.now + 900'000)); });
  f.store.fail_with = "Credential store unavailable: no bus";
  auto t = f.state->access_token();
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().text, "Credential store unavailable: no bus");
  f.store.fail_with.reset();
  // The failing store does not lead to a second refresh within the same call.
  EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), 1);
}

TEST(AuthSession, OfflineStartThenOnline) {
  Fixture f;
  f.store.token = "r1";
  std::atomic<bool> online{false};
  f.service.on("/api/v1/auth/refresh", [&](const Recorded&) -> net::Result {
    if (!online) return net::TransportError{"unreachable"};
    return FakeService::reply(200, pair_json("a1", "r2", f.now + 900'000));
  });
  f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });

  // The restore task computes the start-up status; the first auth_status answers it without asking again.
  auto restored = f.state->restore_on_start();
  // Signed in because a refresh token is stored. The user and the access token are null, since
  // neither the refresh nor a profile request has succeeded yet.
  EXPECT_EQ(status_text(restored), R"({"signedIn":true,"user":null,"me":null,"accessToken":null})");
  online = true;
  // The service is reachable from here on, so a first auth_status that asked again would raise
  // this count and return a user.
  int before = f.service.count("/api/v1/auth/refresh");
  EXPECT_EQ(status_text(auth_status(*f.state)), status_text(restored));
  EXPECT_EQ(f.service.count("/api/v1/auth/refresh"), before);

  // The start-up status is handed out once. This second call reads the session anew, so it
  // refreshes, loads the profile and recovers from the offline start.
  auto later = auth_status(*f.state);
  EXPECT_TRUE(later.signed_in);
  ASSERT_TRUE(later.user);
  EXPECT_EQ(later.user->email, "demo@quorvane.test");
  EXPECT_EQ(later.access_token, "a1");
  ASSERT_TRUE(later.me);
  EXPECT_EQ(*later.me, *parse_value(kMe));
  EXPECT_EQ(f.service.count("/api/v1/me"), 1);
  auth_status(*f.state);
  // Each further status asks for the profile again, while the access token "a1" is still fresh and
  // is reused.
  EXPECT_EQ(f.service.count("/api/v1/me"), 2);
}

// Works in either order: when a page asks before the restore task has run, its call computes the
// start-up status itself. With no stored token there is nothing to ask the service.
TEST(AuthSession, FirstStatusComputesTheStartupStatusWhenTheRestoreHasNotRun) {
  Fixture f;
  EXPECT_EQ(status_text(auth_status(*f.state)), R"({"signedIn":false,"user":null,"me":null,"accessToken":null})");
  EXPECT_EQ(status_text(f.state->restore_on_start()), R"({"signedIn":false,"user":null,"me":null,"accessToken":null})");
  EXPECT_TRUE(f.service.all().empty());
}

// The start-up status was computed signed out, then a sign-in (or, the other way, a sign-out) came before
// any page asked: the first page to ask reads the session as it is now.
TEST(AuthSession, ASignInOrOutBeforeTheFirstStatusIsWhatTheFirstStatusTells) {
  for (const bool signed_in_at_start : {false, true}) {
    SCOPED_TRACE(signed_in_at_start ? "signed out after start" : "signed in after start");
    Fixture f;
    f.service.on("/api/v1/auth/login",
                 [&](const Recorded&) { return FakeService::reply(200, pair_json("a1", "r1", f.now + 900'000)); });
    f.service.on("/api/v1/auth/logout", [](const Recorded&) { return FakeService::reply(204, ""); });
    f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });
    f.service.on("/api/v1/auth/refresh",
                 [&](const Recorded&) { return FakeService::reply(200, pair_json("a0", "r0", f.now + 900'000)); });
    if (signed_in_at_start) f.store.token = "r0";  // stored by an earlier run
    // In the second round the stored "r0" is enough to sign in through a refresh. In the first
    // round the store is empty and the status says signed out.
    EXPECT_EQ(f.state->restore_on_start().signed_in, signed_in_at_start);

    // Either command must make the waiting start-up status void, or the check below would get the
    // answer from before the change.
    if (signed_in_at_start) auth_logout(*f.state);
    else ASSERT_TRUE(auth_login(*f.state, "demo@quorvane.test", "pw").ok());

    EXPECT_EQ(auth_status(*f.state).signed_in, !signed_in_at_start);
  }
}

// A 401 for the profile does not sign out, unlike a 401 for the refresh. The user loaded at login
// is still shown, and the access token is left out of the answer although it has not expired.
TEST(AuthSession, ProfileRejectedWithFreshTokenIsTheOfflineStatusWithTheCachedUser) {
  Fixture f;
  f.service.on("/api/v1/auth/login",
               [&](const Recorded&) { return FakeService::reply(200, pair_json("a1", "r1", f.now + 900'000)); });
  f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });
  auto in = auth_login(*f.state, "demo@quorvane.test", "pw");
  ASSERT_TRUE(in.ok());
  // Changes the answer only after the login, which needed a good profile to fill the cache.
  f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(401, R"({"error":{"message":"No."}})"); });
  auto s = auth_status(*f.state);
  EXPECT_TRUE(s.signed_in);
  ASSERT_TRUE(s.user);
  EXPECT_EQ(s.user->id, "u1");
  EXPECT_TRUE(s.me);
  EXPECT_FALSE(s.access_token);
}

// A login makes two requests: the credentials first, without a session, then the profile with the
// new access token. The status returned to the page is built from both answers.
TEST(AuthCommands, LoginAdoptsTokensAndAnswersTheStatus) {
  Fixture f;
  f.service.on("/api/v1/auth/login",
               [&](const Recorded&) { return FakeService::reply(200, pair_json("a1", "r1", f.now + 900'000)); });
  f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });
  auto r = auth_login(*f.state, " demo@quorvane.test ", "pw \"x\"");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(status_text(r.value()),
            std::string(R"({"signedIn":true,"user":{"id":"u1","email":"demo@quorvane.test","displayName":"Demo",)") +
                R"("handle":"demo","avatarUrl":null,"role":"user","tier":"free","onboardedAt":null},"me":)" + kMe +
                R"(,"accessToken":"a1"})");
  EXPECT_EQ(f.store.get(), "r1");
  auto reqs = f.service.all();
  ASSERT_EQ(reqs.size(), 2u);
  // The email goes out as typed, with its spaces, and the quotes in the password are escaped as
  // JSON, so neither value is altered on the way.
  EXPECT_EQ(reqs[0].body, R"({"email":" demo@quorvane.test ","password":"pw \"x\""})");
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].header("authorization"), "Bearer a1");
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_FALSE(reqs[1].header("content-type"));
}

// The service answers 201 here and not 200, and the command has to take that as success too.
TEST(AuthCommands, RegisterSendsTheDisplayName) {
  Fixture f;
  f.service.on("/api/v1/auth/register",
               [&](const Recorded&) { return FakeService::reply(201, pair_json("a1", "r1", f.now + 900'000)); });
  f.service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });
  ASSERT_TRUE(auth_register(*f.state, "n@x", "secret123", "Nia").ok());
  EXPECT_EQ(f.service.all()[0].body, R"({"email":"n@x","password":"secret123","displayName":"Nia"})");
}

TEST(AuthCommands, LoginFailures) {
  {
    Fixture f;
    f.service.on("/api/v1/auth/login", [](const Recorded&) {
      return FakeService::reply(401, R"({"error":{"code":"invalid_credentials","message":"Incorrect email or password."}})");
    });
    auto r = auth_login(*f.state, "a", "b");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(to_json(r.error()).dump(), R"("Incorrect email or password.")");
    EXPECT_FALSE(f.store.get());
  }
  {
    // Tokens issued but not storable: signed out, the store's message.
    Fixture f;
    // Only the store fails here: the service accepts the login and issues tokens.
    f.store.fail_with = "Could not save your session: locked";
    f.service.on("/api/v1/auth/login",
                 [&](const Recorded&) { return FakeService::reply(200, pair_json("a1", "r1", f.now + 900'000)); });
    auto r = auth_login(*f.state, "a", "b");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "Could not save your session: locked");
    f.store.fail_with.reset();
    // The access token was not kept in memory either. Otherwise the app would look signed in until
    // its restart and then lose the session.
    EXPECT_FALSE(f.state->access_token().value());
  }
  {
    // The profile request fails after the tokens were adopted: signed in, no token in the answer.
    Fixture f;
    f.service.on("/api/v1/auth/login",
                 [&](const Recorded&) { return FakeService::reply(200, pair_json("a1", "r1", f.now + 900'000)); });
    f.service.on("/api/v1/me", [](const Recorded&) { return net::Result(net::TransportError{"reset"}); });
    auto r = auth_login(*f.state, "a", "b");
    ASSERT_TRUE(r.ok());
    // The login stands even though the profile could not be read, because the tokens were stored
    // before that request. The page gets the same offline status as after a start without a
    // connection.
    EXPECT_EQ(status_text(r.value()), R"({"signedIn":true,"user":null,"me":null,"accessToken":null})");
  }
}

// Each block has its own fixture, so no session or request count carries over to the next. In all
// of them the store is empty at the end.
TEST(AuthCommands, LogoutVariants) {
  {
    Fixture f;  // signed out: no request
    auth_logout(*f.state);
    EXPECT_TRUE(f.service.all().empty());
  }
  {
    // An expired token is refreshed first, then the logout carries the new token.
    Fixture f;
    // Only the refresh token is there, as after a restart. With no access token in memory, the
    // logout has to get one first.
    f.store.token = "r1";
    f.service.on("/api/v1/auth/refresh",
                 [&](const Recorded&) { return FakeService::reply(200, pair_json("a2", "r2", f.now + 900'000)); });
    f.service.on("/api/v1/auth/logout", [](const Recorded&) { return FakeService::reply(200, ""); });
    auth_logout(*f.state);
    auto reqs = f.service.all();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].path, "/api/v1/auth/logout");
    // The request has an empty JSON object as its body. The session to end is named by the bearer
    // token in the header.
    EXPECT_EQ(reqs[1].body, "{}");
    EXPECT_EQ(reqs[1].header("authorization"), "Bearer a2");
    EXPECT_FALSE(f.store.get());
  }
  {
    // A rejected refresh already signed out: no logout request follows.
    Fixture f;
    f.store.token = "r1";
    f.service.on("/api/v1/auth/refresh", [](const Recorded&) { return FakeService::reply(401, "{}"); });
    auth_logout_all(*f.state);
    EXPECT_EQ(f.service.count("/api/v1/auth/logout-all"), 0);
    EXPECT_FALSE(f.store.get());
  }
  {
    // The service cannot be told: the local sign-out happens anyway.
    Fixture f;
    ASSERT_FALSE(f.state->adopt(TokenPair{"a1", "r1", f.now + 900'000}));
    f.service.on("/api/v1/auth/logout-all", [](const Recorded&) { return net::Result(net::TransportError{"x"}); });
    auth_logout_all(*f.state);
    // The request is tried once. Its failure is not repeated and does not hold up the local
    // sign-out.
    EXPECT_EQ(f.service.count("/api/v1/auth/logout-all"), 1);
    EXPECT_FALSE(f.store.get());
    EXPECT_FALSE(f.state->access_token().value());
  }
  {
    Fixture f;
    ASSERT_FALSE(f.state->adopt(TokenPair{"a1", "r1", f.now + 900'000}));
    // Forgets the session on this machine only: unlike the logout commands it sends nothing, even
    // with a fresh token at hand.
    auth_forget(*f.state);
    EXPECT_TRUE(f.service.all().empty());
    EXPECT_FALSE(f.store.get());
  }
}

// The default origin, written exactly so, has the plain account name. With slashes at its end it
// counts as another origin and gets the suffixed name, where the slashes are cut off, so the two
// spellings keep their tokens apart.
TEST(AuthSession, OriginWithTrailingSlashes) {
  EXPECT_EQ(account_for("https://api.quorvane.in"), "refresh-token");
  EXPECT_EQ(account_for("https://api.quorvane.in//"), "refresh-token@https://api.quorvane.in");
  // Only the origin is set, as the two getters need nothing else. The slash is cut in both, so
  // paths starting with a slash can be appended to the base URL.
  AuthState s(Deps{.origin = "https://h.test/"});
  EXPECT_EQ(s.base_url(), "https://h.test");
  EXPECT_EQ(s.account(), "refresh-token@https://h.test");
}

}  // namespace
