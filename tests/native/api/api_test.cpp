#include <gtest/gtest.h>

#include "api/api.h"

namespace {

using shell::Headers;
using shell::SchemeRequest;
using shell::SchemeResponse;

constexpr const char* kBase = "https://service.test";
// Tests copy this list and append to it, so these three entries have to come first and in this
// order. The first value matches the Origin that get sends by default; a request without an Origin
// gets * there instead.
const Headers kCors = {{"access-control-allow-origin", "shell://localhost"},
                       {"vary", "Origin"},
                       {"access-control-expose-headers", "retry-after, x-request-id, x-quorvane-transport-error"}};

SchemeRequest get(std::string uri, Headers headers = {{"Origin", "shell://localhost"}}) {
  return SchemeRequest{.method = "GET", .uri = std::move(uri), .headers = std::move(headers), .body = {}};
}

// EXPECT_TRUE records a failure but lets the test run on, so the variant is checked again before
// std::get, which would throw on the wrong alternative. The caller then compares against an empty
// request.
net::Request forwarded(SchemeRequest r) {
  auto step = api::forward(std::move(r), kBase);
  EXPECT_TRUE(std::holds_alternative<net::Request>(step));
  return std::holds_alternative<net::Request>(step) ? std::get<net::Request>(step) : net::Request{};
}
SchemeResponse immediate(SchemeRequest r) {
  auto step = api::forward(std::move(r), kBase);
  EXPECT_TRUE(std::holds_alternative<SchemeResponse>(step));
  return std::holds_alternative<SchemeResponse>(step) ? std::get<SchemeResponse>(step) : SchemeResponse{};
}

// The prefix is case-sensitive and includes its closing slash, so /api and /apix/v1 both fail.
// Only a whole segment of . or .. is refused: ..x and a. are ordinary names, and %2e%2e is
// admitted because the check does not decode. A backslash refuses the path wherever it stands.
TEST(ApiPath, Table) {
  struct Case {
    const char* path;
    bool admitted;
  } cases[] = {
      {"/api/", true},
      {"/api/v1/me", true},
      {"/api/v1//library/", true},
      {"/api/v1/%2e%2e/admin", true},
      {"/api/v1/..x/a.", true},
      {"/api", false},
      {"/apix/v1", false},
      {"/API/v1", false},
      {"api/v1", false},
      {"", false},
      {"/", false},
      {"/api/v1/../admin", false},
      {"/api/./v1", false},
      {"/api/v1/.", false},
      {"/api/v1/..", false},
      {"/api/..", false},
      {"/api/v1\\..\\admin", false},
      {"/api/v1/a\\b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(api::is_api_path(c.path), c.admitted) << c.path;
}

TEST(Preflight, AnsweredHereOnAnyPath) {
  for (const char* uri : {"api://localhost/api/v1/me", "api://localhost/elsewhere", "api://localhost"}) {
    auto r = immediate({.method = "OPTIONS", .uri = uri, .headers = {{"Origin", "shell://localhost"}}, .body = {}});
    EXPECT_EQ(r.status, 204);
    EXPECT_TRUE(r.body.empty());
    Headers expected = kCors;
    expected.insert(expected.end(), {{"access-control-allow-methods", "GET, POST, PUT, PATCH, DELETE"},
                                     {"access-control-allow-headers", "authorization, content-type, x-quorvane-client"},
                                     {"access-control-max-age", "86400"},
                                     {"access-control-allow-private-network", "true"}});
    EXPECT_EQ(r.headers, expected) << uri;
  }
  // With no Origin the allowed origin falls back to *. The requested header names come twice in
  // different letter case, to show that the lookup ignores case and takes the first.
  auto r = immediate({.method = "OPTIONS",
                      .uri = "api://localhost/api/v1/me",
                      .headers = {{"Access-Control-Request-Headers", "authorization, x-other"},
                                  {"access-control-request-headers", "second"}},
                      .body = {}});
  EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>("access-control-allow-origin", "*")));
  // Index 4 follows the three shared headers and the allowed methods at index 3. The requested
  // list is echoed whole, x-other included, in place of the default list.
  EXPECT_EQ(r.headers[4].second, "authorization, x-other");
}

TEST(Paths, RefusedWith404AndCorsWithoutTheNetwork) {
  for (const char* uri : {"api://localhost/api", "api://localhost/apix/v1", "api://localhost/api/v1/../admin",
                          "api://localhost/api/./v1", "api://localhost/api/v1/.", "api://localhost",
                          "api://localhost/api/v1\\..\\x"}) {
    auto r = immediate(get(uri));
    EXPECT_EQ(r.status, 404) << uri;
    // Refusals carry the cross-origin headers too, since a browser otherwise hides the status of a
    // cross-origin response from the page's script.
    EXPECT_EQ(r.headers, kCors) << uri;
    EXPECT_TRUE(r.body.empty());
  }
}

// Scheme, host and port are replaced, so other-host:99 leaves no trace, and the fragment is cut
// off. The rest is copied without decoding or normalizing: a lone trailing ? survives, and /..
// inside a query is not treated as a path segment.
TEST(Forward, TargetUrlKeepsPathAndQueryExactly) {
  struct Case {
    const char* uri;
    const char* url;
  } cases[] = {
      {"api://localhost/api/", "https://service.test/api/"},
      {"api://localhost/api/v1/search?q=a%20b&limit=5", "https://service.test/api/v1/search?q=a%20b&limit=5"},
      {"api://localhost/api/v1/search?", "https://service.test/api/v1/search?"},
      {"api://localhost/api/v1/%2e%2e/admin", "https://service.test/api/v1/%2e%2e/admin"},
      {"api://localhost/api/v1/x?a=/..&b=%2F#frag", "https://service.test/api/v1/x?a=/..&b=%2F"},
      {"api://other-host:99/api/v1/me", "https://service.test/api/v1/me"},
  };
  for (const auto& c : cases) EXPECT_EQ(forwarded(get(c.uri)).url, c.url) << c.uri;
}

// Names match in any letter case and leave in lower case. The order is the forwarder's own, not
// the page's: Authorization is sent last here and comes out first. Of the two Accept values the
// earlier one wins, while Origin, User-Agent, Cookie and Referer are dropped.
TEST(Forward, OnlyTheFirstValueOfTheFourAllowedHeaders) {
  auto r = forwarded(get("api://localhost/api/v1/me", {{"Origin", "shell://localhost"},
                                                        {"User-Agent", "WebKit"},
                                                        {"X-Quorvane-Client", "quorvane-desktop/1.13.1"},
                                                        {"Accept", "application/json"},
                                                        {"accept", "text/html"},
                                                        {"Cookie", "a=b"},
                                                        {"Referer", "shell://localhost/"},
                                                        {"Authorization", "Bearer abc"}}));
  net::Headers expected = {{"authorization", "Bearer abc"},
                           {"accept", "application/json"},
                           {"x-quorvane-client", "quorvane-desktop/1.13.1"}};
  EXPECT_EQ(r.headers, expected);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.timeout, std::chrono::seconds(30));
  EXPECT_TRUE(r.remember_peer);
}

// The longer wait needs both POST and a path below /api/v1/media/. A query does not disturb the
// match, mediafiles shows that the slash counts, and DELETE on the same path keeps 30 seconds.
TEST(Forward, PictureUploadsWaitSixtySeconds) {
  struct Case {
    const char* method;
    const char* uri;
    int seconds;
  } cases[] = {
      {"POST", "api://localhost/api/v1/media/cover", 60},
      {"POST", "api://localhost/api/v1/media/avatar?x=1", 60},
      {"DELETE", "api://localhost/api/v1/media/cover?playlistId=p", 30},
      {"POST", "api://localhost/api/v1/mediafiles", 30},
      {"POST", "api://localhost/api/v1/playlists", 30},
  };
  for (const auto& c : cases) {
    auto r = forwarded({.method = c.method, .uri = c.uri, .headers = {}, .body = ""});
    EXPECT_EQ(r.timeout, std::chrono::seconds(c.seconds)) << c.method << " " << c.uri;
  }
}

// Bodies are withheld by exclusion, not by a list of permitted methods: even the uncommon PURGE
// goes through with its body.
TEST(Forward, BodiesExceptForGetAndHead) {
  struct Case {
    const char* method;
    const char* body;
    const char* forwarded;
  } cases[] = {
      {"GET", "ignored", ""}, {"HEAD", "ignored", ""}, {"POST", "", ""},     {"POST", "{\"a\":1}", "{\"a\":1}"},
      {"PUT", "p", "p"},      {"PATCH", "q", "q"},      {"DELETE", "d", "d"}, {"PURGE", "x", "x"},
  };
  for (const auto& c : cases) {
    auto r = forwarded({.method = c.method, .uri = "api://localhost/api/v1/x", .headers = {}, .body = c.body});
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.body, c.forwarded) << c.method;
  }
}

TEST(Forward, ABodyAboveTheLimitIsRefusedWithTheUploadError) {
  Headers expected = kCors;
  expected.emplace_back("content-type", "application/json");
  for (const char* method : {"POST", "PUT", "PATCH"}) {
    SCOPED_TRACE(method);
    // The body is empty while body_too_large is set, so the refusal must come from the flag and
    // not from measuring the body.
    auto r = immediate({.method = method, .uri = "api://localhost/api/v1/media/cover", .headers = {{"Origin", "shell://localhost"}},
                        .body = {}, .body_too_large = true});
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.headers, expected);
    EXPECT_EQ(r.body, R"({"error":{"code":"payload_too_large","message":"Choose an image under 10 MB."}})");
  }
}

TEST(Answer, StatusAllowedHeadersAndBodyPassThrough) {
  net::Response service{.status = 429,
                        .headers = {{"set-cookie", "s=1"},
                                    {"x-request-id", "r-1"},
                                    {"retry-after", "7"},
                                    {"content-type", "application/json"},
                                    {"content-encoding", "br"},
                                    {"etag", "\"e1\""},
                                    {"etag", "\"e2\""},
                                    {"location", "https://elsewhere"},
                                    {"cache-control", "no-store"},
                                    {"www-authenticate", "Bearer"}},
                        .body = "{\"error\":{}}",
                        .peer_address = "192.0.2.7"};
  auto r = api::answer("shell://localhost", service);
  EXPECT_EQ(r.status, 429);
  Headers expected = kCors;
  // The result follows the allow-list's order rather than the service's: x-request-id arrives
  // before content-type but leaves last. Only the first etag is kept, and set-cookie,
  // content-encoding, location and www-authenticate do not reach the page.
  expected.insert(expected.end(), {{"content-type", "application/json"},
                                   {"cache-control", "no-store"},
                                   {"retry-after", "7"},
                                   {"etag", "\"e1\""},
                                   {"x-request-id", "r-1"}});
  EXPECT_EQ(r.headers, expected);
  EXPECT_EQ(r.body, "{\"error\":{}}");

  // Error and not-modified statuses are passed on unchanged. With no service headers to copy,
  // exactly the three shared ones remain.
  for (int status : {200, 304, 401, 500}) {
    auto a = api::answer("*", net::Response{.status = status, .headers = {}, .body = {}, .peer_address = {}});
    EXPECT_EQ(a.status, status);
    EXPECT_EQ(a.headers.size(), 3u);
  }
}

// The transport's own text, connection refused, does not appear in the response; the page gets a
// fixed message. The marker header tells this 502 from one the service sent, and script can read
// it because the shared expose list names it.
TEST(Answer, NoAnswerIsTheTransportError) {
  auto r = api::answer("shell://localhost", net::TransportError{"connection refused"});
  EXPECT_EQ(r.status, 502);
  Headers expected = kCors;
  expected.insert(expected.end(), {{"x-quorvane-transport-error", "1"}, {"content-type", "application/json"}});
  EXPECT_EQ(r.headers, expected);
  EXPECT_EQ(r.body,
            R"({"error":{"code":"network_error","message":"Connection lost. Check your network and try again."}})");
  EXPECT_EQ(r.body.size(), 97u);
  EXPECT_EQ(api::transport_error("*").headers[0].second, "*");
}

// The explicit empty list overrides the default Origin in get. In the second case position
// decides, not spelling: the lower-case entry comes first and wins.
TEST(Origin, FirstOriginHeaderElseStar) {
  EXPECT_EQ(api::origin_of(get("api://localhost/api/", {})), "*");
  EXPECT_EQ(api::origin_of(get("api://localhost/api/", {{"origin", "shell://localhost"}, {"Origin", "x"}})),
            "shell://localhost");
}

}  // namespace
