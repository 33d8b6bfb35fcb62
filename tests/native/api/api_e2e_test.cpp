// The api scheme in the real web view: the page fetches api://localhost and the fake service answers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_support/e2e.h"
#include "config/identity.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Installs window.__q(url, init): {status, headers (as the page sees them), body}.
void install_fetch_helper(e2e::App& app) {
  app.value(R"(window.__q = async (url, init) => {
    const r = await fetch(url, init);
    const headers = {};
    r.headers.forEach((v, k) => { headers[k] = v; });
    return { status: r.status, headers, body: await r.text() };
  }, true)");
}

json q(e2e::App& app, const std::string& url, const std::string& init = "{}") {
  return app.value("window.__q(" + json(url).dump() + ", " + init + ")", 40s);
}

json last_request(e2e::FakeService& service, const std::string& path_regex) {
  auto log = service.control_get("/requests?path=" + path_regex)["requests"];
  return log.empty() ? json() : log.back();
}

constexpr const char* kTransportErrorBody =
    R"({"error":{"code":"network_error","message":"Connection lost. Check your network and try again."}})";

TEST(ApiSchemeE2e, ReachesTheServiceAndComesBackWithCors) {
  e2e::FakeService service;
  e2e::App app;
  install_fetch_helper(app);
  auto r = q(app, "api://localhost/api/v1/health?probe=a%20b",
             R"({headers: {accept: 'application/json', authorization: 'Bearer e2e-token', 'x-quorvane-client': 'quorvane-desktop/1.13.1', 'x-other': 'dropped'}})");
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(json::parse(r["body"].get<std::string>())["ok"], true);
  EXPECT_TRUE(r["headers"].contains("x-request-id")) << r.dump();
  EXPECT_NE(r["headers"].value("content-type", std::string()).find("application/json"), std::string::npos);

  // The page's own reachability probe may hit the same path; pick the proxied request by its query.
  json seen;
  const json log = service.control_get("/requests?path=^/api/v1/health$");
  for (const auto& request : log["requests"]) {
    if (request["query"].contains("probe")) seen = request;
  }
  ASSERT_FALSE(seen.is_null());
  EXPECT_EQ(seen["query"]["probe"], "a b");
  const auto& h = seen["headers"];
  EXPECT_EQ(h["user-agent"], std::string("quorvane-desktop/") + config::kVersion);
  EXPECT_EQ(h["authorization"], "Bearer e2e-token");
  EXPECT_EQ(h["accept"], "application/json");
  EXPECT_EQ(h["x-quorvane-client"], "quorvane-desktop/1.13.1");
  for (const char* dropped : {"x-other", "origin", "referer", "cookie"}) EXPECT_FALSE(h.contains(dropped)) << dropped;

  // Outside /api/: refused here, never sent.
  auto outside = q(app, "api://localhost/elsewhere/x");
  EXPECT_EQ(outside["status"], 404);
  EXPECT_TRUE(last_request(service, "elsewhere").is_null());

  // The answering address is remembered in the local data directory.
  const auto file = app.data_dir() / "preferred-address";
  for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(50ms);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "127.0.0.1");
}

TEST(ApiSchemeE2e, StatusesAndExposedHeadersPassThrough) {
  e2e::FakeService service;
  e2e::App app;
  install_fetch_helper(app);
  service.control_post("/fail", {{"path", "^/api/v1/e2e/limited$"}, {"mode", "status"}, {"status", 429},
                                 {"headers", {{"retry-after", "7"}, {"set-cookie", "s=1"}}}});
  service.control_post("/fail", {{"path", "^/api/v1/e2e/unauthorized$"}, {"mode", "status"}, {"status", 401},
                                 {"headers", {{"www-authenticate", "Bearer"}}}});
  service.control_post("/fail", {{"path", "^/api/v1/e2e/unchanged$"}, {"mode", "status"}, {"status", 304},
                                 {"headers", {{"etag", "\"v1\""}}}});

  auto limited = q(app, "api://localhost/api/v1/e2e/limited");
  EXPECT_EQ(limited["status"], 429);
  EXPECT_EQ(limited["headers"]["retry-after"], "7");
  EXPECT_TRUE(limited["headers"].contains("x-request-id"));
  EXPECT_FALSE(limited["headers"].contains("set-cookie"));
  EXPECT_EQ(json::parse(limited["body"].get<std::string>())["error"]["code"], "rate_limited");

  auto unauthorized = q(app, "api://localhost/api/v1/e2e/unauthorized");
  EXPECT_EQ(unauthorized["status"], 401);
  EXPECT_EQ(json::parse(unauthorized["body"].get<std::string>())["error"]["code"], "unauthenticated");

  auto unchanged = q(app, "api://localhost/api/v1/e2e/unchanged");
  EXPECT_EQ(unchanged["status"], 304);
  EXPECT_EQ(unchanged["body"], "");
  // Each was sent once: the proxy neither refreshes nor retries.
  EXPECT_EQ(service.control_get("/requests?path=^/api/v1/e2e/")["requests"].size(), 3u);
}

TEST(ApiSchemeE2e, BodiesArriveWhole) {
  e2e::FakeService service;
  e2e::App app;
  install_fetch_helper(app);
  app.value("window.__big = JSON.stringify({text: 'q'.repeat(300000) + 'end'}), true");
  for (const std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    const std::string path = "/api/v1/e2e/body-" + method;
    for (const std::string body : {"window.__big", "'{\"a\":1}'", "''"}) {
      auto r = q(app, "api://localhost" + path,
                 "{method: '" + method + "', headers: {'content-type': 'application/json'}, body: " + body + "}");
      EXPECT_EQ(r["status"], 404) << method;  // the fake service has no such route; it still logs the request
      auto seen = last_request(service, "^" + path + "$");
      ASSERT_FALSE(seen.is_null()) << method;
      EXPECT_EQ(seen["method"], method);
      EXPECT_EQ(seen["headers"]["content-type"], "application/json");
      const std::string expected = app.value("btoa(" + body + ")");
      EXPECT_EQ(seen["body"], expected) << method << " " << body;
      service.control_post("/requests/clear");
    }
  }
}

TEST(ApiSchemeE2e, BinaryUploadsArriveWhole) {
  // Picture uploads, as the page's transport sends a File or Blob: bytes of several read chunks, read
  // without holding the main loop before they are forwarded.
  e2e::FakeService service;
  e2e::App app;
  install_fetch_helper(app);
  app.value("window.__bytes = Uint8Array.from({length: 1024 * 1024 + 7}, (_, i) => (i * 31 + (i >> 9)) & 255), true");
  const std::string expected = app.value(
      "(() => { let s = ''; for (const b of window.__bytes) s += String.fromCharCode(b); return btoa(s); })()");
  struct Case {
    const char* name;
    const char* body;
    const char* type;
  } cases[] = {
      {"bytes", "window.__bytes", "application/octet-stream"},
      {"file-bytes", "await new File([window.__bytes], 'cover.png', {type: 'image/png'}).arrayBuffer()", "image/png"},
  };
  for (const auto& c : cases) {
    const std::string path = std::string("/api/v1/e2e/upload-") + c.name;
    auto r = q(app, "api://localhost" + path,
               std::string("{method: 'PUT', headers: {'content-type': '") + c.type + "'}, body: " + c.body + "}");
    EXPECT_EQ(r["status"], 404) << c.name;  // no such route; the fake service still logs the request
    auto seen = last_request(service, "^" + path + "$");
    ASSERT_FALSE(seen.is_null()) << c.name;
    EXPECT_EQ(seen["headers"]["content-type"], c.type);
    EXPECT_TRUE(seen["body"] == expected) << c.name << ": the body did not arrive whole";
  }
}

TEST(ApiSchemeE2e, BodiesAboveTheLimitAreRefusedUnsent) {
  // 16 MiB is the most a request body may carry: the largest picture upload fits, one byte more does not.
  e2e::FakeService service;
  e2e::App app;
  install_fetch_helper(app);
  constexpr const char* kRefusal = R"({"error":{"code":"payload_too_large","message":"Choose an image under 10 MB."}})";
  struct Case {
    const char* name;
    long long bytes;
    bool refused_here;
  } cases[] = {
      {"at-limit", 16LL << 20, false},  // forwarded: the fake service answers with its own refusal
      {"above-limit", (16LL << 20) + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/api/v1/e2e/limit-") + c.name;
    auto r = q(app, "api://localhost" + path,
               "{method: 'POST', headers: {'content-type': 'application/octet-stream'}, body: new Uint8Array(" +
                   std::to_string(c.bytes) + ")}");
    // Readable by the page either way: the refusal carries the CORS headers.
    EXPECT_EQ(r["status"], 413);
    EXPECT_EQ(r["body"] == kRefusal, c.refused_here) << r["body"];
    if (c.refused_here) EXPECT_TRUE(last_request(service, "^" + path + "$").is_null()) << "sent to the service";
  }
}

TEST(ApiSchemeE2e, UnreachableServiceIsATransportError) {
  e2e::FakeService service;
  e2e::App app({.env = {{"QUORVANE_TEST_TIME_SCALE", "0.05"}}});
  install_fetch_helper(app);
  auto check = [&](const json& r, const char* what) {
    EXPECT_EQ(r["status"], 502) << what;
    EXPECT_EQ(r["headers"]["x-quorvane-transport-error"], "1") << what;
    EXPECT_EQ(r["body"], kTransportErrorBody) << what;
  };
  service.control_post("/fail", {{"path", "^/api/v1/e2e/reset$"}, {"mode", "reset"}});
  check(q(app, "api://localhost/api/v1/e2e/reset"), "reset");
  // A stall ends with the (scaled) 30 s time-out.
  service.control_post("/fail", {{"path", "^/api/v1/e2e/stall$"}, {"mode", "stall"}});
  check(q(app, "api://localhost/api/v1/e2e/stall"), "stall");
  // A body that stops half way.
  service.control_post("/fail", {{"path", "^/api/v1/health$"}, {"mode", "slow-body"}, {"delayMs", 5000}});
  check(q(app, "api://localhost/api/v1/health"), "slow body");
  service.stop();
  check(q(app, "api://localhost/api/v1/health"), "service down");
}

TEST(ApiSchemeE2e, ManyConcurrentRequestsAllAnswered) {
  e2e::FakeService service;
  e2e::App app;
  install_fetch_helper(app);
  // 256 at once; each answer's request id must be the one the service gave to that request.
  auto answers = app.value(R"((async () => {
    const all = await Promise.all(Array.from({length: 256}, (_, i) =>
      window.__q('api://localhost/api/v1/health?n=' + i, {headers: {accept: 'application/json'}})));
    return all.map((r, i) => ({ i, status: r.status, id: r.headers['x-request-id'] }));
  })())",
                           120s);
  ASSERT_EQ(answers.size(), 256u);
  std::map<std::string, std::string> query_of;
  // The page's own reachability probe may hit the same path; only the numbered requests count.
  auto logged = service.control_get("/requests?path=^/api/v1/health$");
  for (const auto& r : logged["requests"]) {
    if (r["query"].contains("n")) query_of[r["id"]] = r["query"].value("n", "");
  }
  ASSERT_EQ(query_of.size(), 256u) << logged.dump().substr(0, 300);
  std::set<std::string> ids;
  for (const auto& a : answers) {
    EXPECT_EQ(a["status"], 200);
    const std::string id = a.value("id", "");
    ids.insert(id);
    EXPECT_EQ(query_of[id], std::to_string(a["i"].get<int>())) << "answer " << a["i"] << " belongs to another request";
  }
  EXPECT_EQ(ids.size(), 256u);
}

}  // namespace
