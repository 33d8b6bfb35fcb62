/*
 * Replaces the account session's token storage, clock, browser and network with in-process fakes
 * that a test can steer and inspect. Fixture passes their callbacks to the session; each request
 * is then recorded and answered by the handler registered for its path. Those callbacks hold
 * pointers to the fakes, which must therefore stay in place and outlive the session. The store and
 * the service each lock their own mutex inside their methods, but direct access to their fields
 * does not.
 */
#pragma once
// Test doubles for the account session: an in-memory token store, a settable clock and a scripted
// transport that records every request.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/session.h"

namespace auth_test {

struct MemoryStore {
  std::mutex m;
  std::optional<std::string> token;
  std::optional<std::string> fail_with;  // store fails with this message
  // A store that fails through fail_with is not counted and leaves the old token in place. A clear
  // counts even when there is no token.
  int stores = 0, clears = 0;

  auth::TokenStore bind() {
    return auth::TokenStore{
        [this] {
          std::lock_guard l(m);
          return token;
        },
        [this](const std::string& t) -> std::optional<auth::AuthError> {
          std::lock_guard l(m);
          if (fail_with) return auth::AuthError::message(*fail_with);
          ++stores;
          token = t;
          return std::nullopt;
        },
        [this] {
          std::lock_guard l(m);
          ++clears;
          token.reset();
        },
    };
  }
  std::optional<std::string> get() {
    std::lock_guard l(m);
    return token;
  }
};

struct Recorded {
  std::string method, path, body;
  net::Headers headers;
  std::chrono::milliseconds timeout{0};
  // The comparison is case-sensitive and the first match wins, so ask for the name exactly as the
  // session wrote it.
  std::optional<std::string> header(const std::string& name) const {
    for (auto& [k, v] : headers)
      if (k == name) return v;
    return std::nullopt;
  }
};

// Answers requests by path with a handler; unknown paths get 404.
struct FakeService {
  std::mutex m;
  std::vector<Recorded> requests;
  std::map<std::string, std::function<net::Result(const Recorded&)>> routes;
  std::string origin = "https://api.test";

  auth::Transport bind() {
    return [this](net::Request r) -> net::Result {
      Recorded rec{r.method, r.url.substr(origin.size()), r.body, r.headers, r.timeout};
      std::function<net::Result(const Recorded&)> handler;
      {
        std::lock_guard l(m);
        // Recording comes before the route lookup, so count and all include requests that end in
        // 404.
        requests.push_back(rec);
        auto it = routes.find(rec.path);
        // The handler is copied and runs after the lock is released, so it may block or call on,
        // count or all without deadlocking on this non-recursive mutex.
        if (it != routes.end()) handler = it->second;
      }
      if (!handler) return reply(404, R"({"error":{"message":"Not found."}})");
      return handler(rec);
    };
  }
  void on(const std::string& path, std::function<net::Result(const Recorded&)> h) {
    std::lock_guard l(m);
    routes[path] = std::move(h);
  }
  int count(const std::string& path) {
    std::lock_guard l(m);
    int n = 0;
    for (auto& r : requests) n += r.path == path;
    return n;
  }
  std::vector<Recorded> all() {
    std::lock_guard l(m);
    return requests;
  }
  static net::Result reply(int status, std::string body) {
    net::Response r;
    r.status = status;
    r.body = std::move(body);
    r.peer_address = "127.0.0.1";
    return r;
  }
};

// The tokens are inserted without JSON escaping, so they must not contain quotes or backslashes.
inline std::string pair_json(const std::string& access, const std::string& refresh, std::int64_t expires) {
  return R"({"accessToken":")" + access + R"(","refreshToken":")" + refresh + R"(","accessTokenExpiresAtMs":)" +
         std::to_string(expires) + "}";
}

inline const char* kMe =
    R"({"user":{"id":"u1","email":"demo@quorvane.test","displayName":"Demo","handle":"demo","avatarUrl":null,)"
    R"("role":"user","tier":"free"},"onboardedAt":null})";

// A session over the fakes, at a settable time.
struct Fixture {
  MemoryStore store;
  FakeService service;
  std::atomic<std::int64_t> now{1'700'000'000'000};
  std::atomic<int> clock_reads{0};  // how often the session has read the clock
  // While this is unset, opening the browser reports failure.
  std::function<bool(const std::string&)> browser;
  // Declared last so that it is destroyed first, while the fakes its callbacks point to still
  // exist.
  std::unique_ptr<auth::AuthState> state;

  Fixture() {
    state = std::make_unique<auth::AuthState>(auth::Deps{
        .origin = service.origin,
        .transport = service.bind(),
        .now_ms = [this] {
          ++clock_reads;
          return now.load();
        },
        .token_store = [this](const std::string&) { return store.bind(); },
        .open_browser = [this](const std::string& url) { return browser && browser(url); },
    });
  }
};

}  // namespace auth_test
