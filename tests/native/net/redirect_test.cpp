// Which redirects the shared client follows, hop by hop.
#include "net/redirect.h"

#include <gtest/gtest.h>

namespace {

using net::Request;
namespace redirect = net::redirect;

struct Case {
  std::string name;
  Request first;
  int status;
  std::string location;
  // The outcome: "final", "refused", or the next request as "METHOD URL body=<body> auth=<yes|no>".
  std::string expected;
};

// Flattens a decision to one string, so a single comparison covers its kind, method, address, body
// and credential. The header name is compared in lower case as the requests here spell it, and
// other headers such as content-type do not show.
std::string describe(const redirect::Decision& d) {
  if (std::holds_alternative<redirect::Final>(d)) return "final";
  if (std::holds_alternative<redirect::Refused>(d)) return "refused";
  const auto& r = std::get<Request>(d);
  bool auth = false;
  for (const auto& [k, v] : r.headers) auth = auth || k == "authorization";
  return r.method + " " + r.url + " body=" + r.body + " auth=" + (auth ? "yes" : "no");
}

// A 307 or 308 repeats the method and body, while 301, 302 and 303 turn a POST into a GET without
// a body. A hop to another origin is left as final if the request forbids it or a body would have
// to go along; otherwise it goes without the credential. So the proxied POST with body "{}" is
// final on a 307 to other.example, but on a 303 it becomes a GET with auth=no.
TEST(Redirect, FollowsOnlyWhereNoBodyAndNoCredentialLeavesTheOrigin) {
  const net::Headers auth = {{"authorization", "Bearer t"}, {"content-type", "application/json"}};
  const Request login{.method = "POST", .url = "https://api.example/api/v1/auth/login", .headers = auth,
                      .body = R"({"password":"p"})", .follow_cross_origin = false};
  // The two proxied requests leave follow_cross_origin at its default, which lets them go to
  // another origin; the login and account requests switch it off.
  const Request proxied_post{.method = "POST", .url = "https://api.example/api/v1/playlists", .headers = auth,
                             .body = "{}"};
  const Request proxied_get{.method = "GET", .url = "https://api.example/api/v1/me", .headers = auth};
  const Request account_get{.method = "GET", .url = "https://api.example/api/v1/me", .headers = auth,
                            .follow_cross_origin = false};
  const Case cases[] = {
      // Account requests: the same origin only, with the body where the status keeps it.
      {"login 307 elsewhere", login, 307, "https://evil.example/collect", "final"},
      {"login 308 elsewhere", login, 308, "https://evil.example/collect", "final"},
      {"login 303 elsewhere", login, 303, "https://other.example/x", "final"},
      {"login 307 same origin", login, 307, "/api/v1/auth/login2",
       R"(POST https://api.example/api/v1/auth/login2 body={"password":"p"} auth=yes)"},
      {"login 302 same origin", login, 302, "/done", "GET https://api.example/done body= auth=yes"},
      {"account GET elsewhere", account_get, 302, "https://cdn.example/me", "final"},
      {"another port is another origin", login, 307, "https://api.example:8443/api/v1/auth/login", "final"},
      // Other requests: another origin without the body and without the credential.
      {"proxied POST 307 elsewhere", proxied_post, 307, "https://other.example/p", "final"},
      {"proxied POST 303 elsewhere", proxied_post, 303, "https://other.example/p",
       "GET https://other.example/p body= auth=no"},
      {"proxied POST 301 elsewhere", proxied_post, 301, "https://other.example/p",
       "GET https://other.example/p body= auth=no"},
      {"proxied GET elsewhere", proxied_get, 307, "https://cdn.example/me", "GET https://cdn.example/me body= auth=no"},
      {"proxied GET same origin", proxied_get, 308, "/api/v1/me2", "GET https://api.example/api/v1/me2 body= auth=yes"},
      {"host case does not make another origin", proxied_get, 302, "https://API.example/x",
       "GET https://API.example/x body= auth=yes"},
      // Never from https to http; not a redirect; no location.
      {"https to http", proxied_get, 302, "http://api.example/me", "refused"},
      {"another scheme", proxied_get, 302, "ftp://api.example/me", "refused"},
      {"not a redirect", proxied_get, 304, "/x", "final"},
      {"300 is not followed", proxied_get, 300, "/x", "final"},
      {"no location", proxied_get, 302, "", "final"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first request is also the current one and no hop has been counted yet, so each row is
    // the first hop of its chain.
    EXPECT_EQ(describe(redirect::next(c.first, c.first, c.status, c.location, 0)), c.expected);
  }
}

TEST(Redirect, CountsHopsAndSendsTheCredentialOnlyToTheFirstOrigin) {
  const Request first{.method = "GET", .url = "https://api.example/a", .headers = {{"authorization", "Bearer t"}}};
  // The last argument is the number of hops already made: with kMaxHops - 1 one more is allowed,
  // with kMaxHops the next is refused even on the same origin.
  EXPECT_EQ(describe(redirect::next(first, first, 302, "/b", redirect::kMaxHops - 1)),
            "GET https://api.example/b body= auth=yes");
  EXPECT_EQ(describe(redirect::next(first, first, 302, "/b", redirect::kMaxHops)), "refused");
  // Away and back again: the credential returns with the first origin only.
  auto away = std::get<Request>(redirect::next(first, first, 302, "https://cdn.example/x", 0));
  EXPECT_EQ(describe(away), "GET https://cdn.example/x body= auth=no");
  // The request that is away no longer has the credential, so it can only come back from the first
  // request, which is why next takes both.
  EXPECT_EQ(describe(redirect::next(first, away, 302, "https://api.example/c", 1)),
            "GET https://api.example/c body= auth=yes");
  EXPECT_EQ(describe(redirect::next(first, away, 302, "relative", 1)), "GET https://cdn.example/relative body= auth=no");
}

TEST(Redirect, RemembersThePeerOnlyOnTheFirstOrigin) {
  const Request first{.method = "GET", .url = "https://api.example/a", .remember_peer = true};
  const Request plain{.method = "GET", .url = "https://api.example/a"};
  auto away = std::get<Request>(redirect::next(first, first, 302, "https://cdn.example/x", 0));
  // The requests are held by reference, so they are declared before the table and outlive it.
  struct Hop {
    std::string name;
    const Request& first;
    const Request& current;
    std::string location;
    bool remember;
  };
  // The flag follows from the first request and the origin of the new address, not from the
  // current request: away has it cleared, yet the hop back to api.example sets it again. Host and
  // port both count, so port 8443 on the same host clears it.
  const Hop hops[] = {
      {"same origin keeps it", first, first, "/b", true},
      {"another host clears it", first, first, "https://cdn.example/x", false},
      {"another port clears it", first, first, "https://api.example:8443/b", false},
      {"back on the first origin restores it", first, away, "https://api.example/c", true},
      {"a relative hop while away stays cleared", first, away, "/y", false},
      {"a request that never remembers does not start to", plain, plain, "/b", false},
  };
  for (const auto& h : hops) {
    SCOPED_TRACE(h.name);
    auto next = redirect::next(h.first, h.current, 302, h.location, 1);
    // The get below throws if the decision is not a request, so a row that is final or refused has
    // to stop the test here with its name.
    ASSERT_TRUE(std::holds_alternative<Request>(next));
    EXPECT_EQ(std::get<Request>(next).remember_peer, h.remember);
  }
}

}  // namespace
