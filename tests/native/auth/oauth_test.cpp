// Browser sign-in: proof keys, the callback link, and the waiting command with its outcomes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "auth/commands.h"
#include "fakes.h"

namespace {
using namespace auth;
using namespace auth_test;

// Shrinks the 300 s wait to 3 s for this test program (read once, before the first wait).
const bool kScaled = [] { return setenv("QUORVANE_TEST_TIME_SCALE", "0.01", 1) == 0; }();

// Draws 200 verifiers, so about 12,800 characters in total, or some 190 for each of the 66 allowed
// ones. With that many draws, a character missing from the seen set points to a fault in the
// generator and not to bad luck.
TEST(ProofKey, VerifierAndChallenge) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  std::set<char> seen;
  std::set<std::string> verifiers;
  for (int i = 0; i < 200; ++i) {
    auto v = code_verifier();
    ASSERT_EQ(v.size(), 64u);
    for (char c : v) {
      ASSERT_NE(alphabet.find(c), std::string::npos) << v;
      seen.insert(c);
    }
    verifiers.insert(v);
    // A SHA-256 digest has 32 bytes, or 256 bits. Base64url without padding writes that as 43
    // characters, whatever the length of the verifier.
    EXPECT_EQ(code_challenge(v).size(), 43u);
  }
  // The set drops duplicates, so it reaches 200 only if no verifier came up twice.
  EXPECT_EQ(verifiers.size(), 200u);
  EXPECT_EQ(seen.size(), 66u);  // every character occurs, "~" and "_" included
  // The S256 example of the proof-key standard.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// In these rows https passes with any host and in any letter case, while plain http passes only
// for loopback hosts. Other schemes, relative paths and URLs that name no host are turned down.
TEST(ProofKey, AuthorizeUrlsThatMayBeOpened) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://accounts.example.com/o/auth?x=1", true},
      {"HTTPS://example.com/", true},
      {"http://127.0.0.1:47831/api/v1/auth/oauth/google/consent?state=s", true},  // test builds only
      {"http://[::1]:9/x", true},
      {"http://localhost/x", true},
      {"http://example.com/x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quorvane://auth/callback?code=x", false},
      {"https:///nohost", true},  // read as https://nohost/, as the browser reads it
      {"https://", false},
      {"https://@/x", false},
      {"/relative", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(acceptable_authorize_url(c.url), c.ok) << c.url;
}

// The result field picks which part of the delivered outcome the value is compared with: the code
// for 1, the failure text for 2. For 0 the value is not looked at.
struct CallbackCase {
  const char* query;  // appended to quorvane://auth/callback?
  int result;         // 0: ignored, 1: code, 2: failure
  const char* value;
};

// Each row runs against its own pending sign-in with state "S". Keys and state are compared
// case-sensitively, and the last of a doubled key counts: "code=A&code=B&state=S" gives "B". A
// code wins over an error in the same link, and an empty code still counts as a code.
TEST(SignInCallback, LinksAgainstAPendingSignIn) {
  CallbackCase cases[] = {
      {"code=C1&state=S", 1, "C1"},
      {"state=S&code=C1&error=unauthenticated", 1, "C1"},
      {"code=&state=S", 1, ""},
      {"code=A&code=B&state=S", 1, "B"},
      {"state=X&state=S&code=C", 1, "C"},
      {"code=a%2Fb+c&state=S", 1, "a/b c"},
      {"code=%zz&state=S", 1, "%zz"},  // a stray "%" stays as written
      {"code=a b&state=S", 1, "a b"},
      {"error=unauthenticated&state=S", 2, "Sign in was not completed."},
      {"error=access_denied&state=S", 2, "Sign in failed."},
      {"state=S", 2, "Sign in failed."},
      {"Code=C1&state=S", 2, "Sign in failed."},
      {"code=C1&state=s", 0, ""},
      {"code=C1", 0, ""},
      {"code=C1&State=S", 0, ""},
  };
  for (auto& c : cases) {
    Fixture f;
    auto channel = f.state->expect_oauth("S");
    bool delivered = f.state->complete_oauth(std::string("quorvane://auth/callback?") + c.query);
    // The return value tells whether the link belonged to the pending sign-in, not whether the
    // sign-in succeeded, so links that report a failure also answer true.
    EXPECT_EQ(delivered, c.result != 0) << c.query;
    // No waiting is needed: complete_oauth ran on this thread, so an outcome is in the channel by
    // now or was never sent.
    auto got = channel.recv_for(std::chrono::milliseconds(0));
    if (c.result == 0) {
      EXPECT_FALSE(got) << c.query;
      // Still pending: the right link completes it.
      EXPECT_TRUE(f.state->complete_oauth("quorvane://auth/callback?code=late&state=S"));
      continue;
    }
    ASSERT_TRUE(got) << c.query;
    if (c.result == 1) EXPECT_EQ(got->code, c.value) << c.query;
    else EXPECT_EQ(got->failure, c.value) << c.query;
    // Used up: the same link again finds nothing pending.
    EXPECT_FALSE(f.state->complete_oauth(std::string("quorvane://auth/callback?") + c.query));
  }
}

// Without an earlier expect_oauth, even a well-formed link with a code and a state is turned down.
TEST(SignInCallback, NothingPending) {
  Fixture f;
  EXPECT_FALSE(f.state->complete_oauth("quorvane://auth/callback?code=C&state=S"));
}

// A session holds one pending sign-in at a time. drop_pending takes the caller's own channel, so a
// wait that was replaced cannot remove the entry of the sign-in that replaced it.
TEST(SignInCallback, RemovingOnlyOwnEntry) {
  Fixture f;
  auto first = f.state->expect_oauth("A");
  auto second = f.state->expect_oauth("B");
  EXPECT_FALSE(first.recv_for(std::chrono::milliseconds(0)));  // closed by the replacement
  EXPECT_FALSE(f.state->drop_pending(first));                  // the newer entry stays
  EXPECT_TRUE(f.state->complete_oauth("quorvane://auth/callback?code=C&state=B"));
  EXPECT_EQ(second.recv_for(std::chrono::milliseconds(0))->code, "C");
}

// A session whose fake service answers the browser sign-in requests, and whose "browser" sends the
// callback link from another thread.
struct OAuthFixture : Fixture {
  // Taken from the latest authorize request, so that a test can compare it with the verifier sent
  // in the exchange.
  std::string challenge;
  // Sets up the path of a successful sign-in: authorize, exchange, then profile. The authorize
  // answer has the fixed state "S1", so a callback link must carry "S1" to be accepted. Tests that
  // need another answer register their own handler for the path afterwards.
  OAuthFixture() {
    service.on("/api/v1/auth/oauth/google/authorize", [this](const Recorded& r) {
      challenge = nlohmann::json::parse(r.body).at("codeChallenge");
      return FakeService::reply(200, R"({"authorizeUrl":"https://idp.test/consent?state=S1","state":"S1"})");
    });
    service.on("/api/v1/auth/oauth/exchange", [this](const Recorded&) {
      return FakeService::reply(200, pair_json("a1", "r1", now + 900'000));
    });
    service.on("/api/v1/me", [](const Recorded&) { return FakeService::reply(200, kMe); });
  }
  // The browser reports success at once and the link follows 50 ms later, as from a real browser
  // while the command waits. The detached thread reaches the session through this, so the fixture
  // must live until the link is delivered.
  void callback_soon(std::string query) {
    browser = [this, query](const std::string&) {
      std::thread([this, query] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state->complete_oauth("quorvane://auth/callback?" + query);
      }).detach();
      return true;
    };
  }
};

TEST(BrowserSignIn, CompletesWithTheCodeAndTheSameVerifier) {
  OAuthFixture f;
  std::string opened;
  // The link may arrive before this function has returned, so the sign-in must already be pending
  // when the browser is opened. Otherwise the link would be ignored and the command would run into
  // its timeout.
  f.browser = [&](const std::string& url) {
    opened = url;
    std::thread([&] {
      f.state->complete_oauth("quorvane://auth/callback?code=C9&state=wrong");  // ignored
      f.state->complete_oauth("quorvane://auth/callback?code=C1&state=S1");
    }).detach();
    return true;
  };
  auto r = auth_oauth_start(*f.state, "google");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_TRUE(r.value().signed_in);
  EXPECT_EQ(r.value().access_token, "a1");
  EXPECT_EQ(opened, "https://idp.test/consent?state=S1");
  EXPECT_EQ(f.store.get(), "r1");
  // Requests are kept in order of arrival: index 0 is the authorize request, index 1 the exchange.
  auto exchange = f.service.all()[1];
  EXPECT_EQ(exchange.path, "/api/v1/auth/oauth/exchange");
  auto body = nlohmann::json::parse(exchange.body);
  EXPECT_EQ(body.at("code"), "C1");
  // The service sees only the hash at first and the verifier later. Hashing the verifier from the
  // exchange must give the challenge from the authorize request, which proves both came from the
  // same sign-in.
  EXPECT_EQ(code_challenge(body.at("codeVerifier").get<std::string>()), f.challenge);
  EXPECT_FALSE(exchange.header("authorization"));
}

// The requests field shows how far a sign-in got: 0 means the provider was refused before anything
// was sent, 1 that it stopped after the authorize request, 2 that the exchange was sent too.
TEST(BrowserSignIn, Failures) {
  struct Case {
    std::string name;
    std::function<void(OAuthFixture&)> setup;
    std::string provider;
    std::string message;
    int requests;
  } cases[] = {
      {"provider is case-sensitive", [](OAuthFixture&) {}, "Google", "That sign-in method is not available.", 0},
      {"unknown provider", [](OAuthFixture&) {}, "apple", "That sign-in method is not available.", 0},
      {"refused consent", [](OAuthFixture& f) { f.callback_soon("error=unauthenticated&state=S1"); }, "google",
       "Sign in was not completed.", 1},
      {"provider error", [](OAuthFixture& f) { f.callback_soon("error=server_error&state=S1"); }, "google",
       "Sign in failed.", 1},
      {"browser cannot start", [](OAuthFixture& f) { f.browser = [](const std::string&) { return false; }; },
       "google", "Could not open your browser.", 1},
      {"authorize not answered",
       [](OAuthFixture& f) {
         f.service.on("/api/v1/auth/oauth/google/authorize",
                      [](const Recorded&) { return net::Result(net::TransportError{"x"}); });
       },
       "google", "Connection lost. Check your network and try again.", 1},
      {"authorize URL that is not a web page",
       [](OAuthFixture& f) {
         // This browser fails the test when it is called, since the URL must be refused before
         // anything is opened.
         f.browser = [](const std::string&) -> bool { ADD_FAILURE() << "opened"; return false; };
         f.service.on("/api/v1/auth/oauth/google/authorize", [](const Recorded&) {
           return FakeService::reply(200, R"({"authorizeUrl":"file:///etc/passwd","state":"S1"})");
         });
       },
       "google", "The server returned an unexpected answer.", 1},
      {"exchange rejected",
       [](OAuthFixture& f) {
         f.callback_soon("code=C&state=S1");
         f.service.on("/api/v1/auth/oauth/exchange", [](const Recorded&) {
           return FakeService::reply(400, R"({"error":{"message":"The sign-in request is not valid."}})");
         });
       },
       "google", "The sign-in request is not valid.", 2},
  };
  for (auto& c : cases) {
    OAuthFixture f;
    // Runs after the fixture's constructor, so a row changes only the step that is to fail and
    // keeps the working answers for the rest.
    c.setup(f);
    auto r = auth_oauth_start(*f.state, c.provider);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(to_json(r.error()).get<std::string>(), c.message) << c.name;
    EXPECT_EQ(static_cast<int>(f.service.all().size()), c.requests) << c.name;
    EXPECT_FALSE(f.store.get()) << c.name;
    // Nothing stays pending.
    EXPECT_FALSE(f.state->complete_oauth("quorvane://auth/callback?code=C&state=S1")) << c.name;
  }
}

// Both calls receive the state "S1", so the state alone cannot tell them apart. The link reaches
// the second call because its pending entry has replaced the first one.
TEST(BrowserSignIn, SecondCallCancelsTheFirst) {
  OAuthFixture f;
  f.browser = [](const std::string&) { return true; };
  std::optional<Result<VaultStatus>> first;
  std::thread t([&] { first = auth_oauth_start(*f.state, "google"); });
  while (f.service.count("/api/v1/auth/oauth/google/authorize") == 0) std::this_thread::yield();
  // The count rises as soon as the service has the authorize request, which is before the first
  // call has begun to wait. The pause gives it time to get there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  f.callback_soon("code=C2&state=S1");
  auto second = auth_oauth_start(*f.state, "google");
  // The first result is written by the other thread and may be read only after the join.
  t.join();
  ASSERT_TRUE(first && !first->ok());
  EXPECT_EQ(first->error().text, "Sign in was cancelled.");
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second.value().signed_in);
}

TEST(BrowserSignIn, TimesOutAndIgnoresALateCallback) {
  // With the scale of 0.01 the wait of 300 s takes 3 s. Stopping here if the variable could not be
  // set spares the full wait.
  ASSERT_TRUE(kScaled);
  OAuthFixture f;
  f.browser = [](const std::string&) { return true; };
  auto started = std::chrono::steady_clock::now();
  auto r = auth_oauth_start(*f.state, "google");
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "Sign in timed out.");
  // The bound is 100 ms under the scaled 3 s, to leave some slack in the timing.
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  // The timeout must also remove the pending entry, or this link would still be accepted after the
  // user was told that the sign-in had failed.
  EXPECT_FALSE(f.state->complete_oauth("quorvane://auth/callback?code=C&state=S1"));
  EXPECT_EQ(f.service.count("/api/v1/auth/oauth/exchange"), 0);
}

}  // namespace
