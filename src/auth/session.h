#pragma once
// The one account session of the process: the service origin, the in-memory access token with its
// expiry, the cached user and profile answer, the pending browser sign-in, and the locks that keep
// concurrent users consistent.
//
// The refresh token is never kept in memory between operations: it is read from, written to and
// deleted from the token store each time. Every operation may block (network, token store) and runs on a
// worker thread of the run time, never on the GTK main thread.
//
// Lock order: the refresh lock, then the store lock, then the session lock; the pending lock is never
// held with another. The store lock serialises every change of the stored token (adopt, forget) and
// guards the generation, which each change bumps: a refresh adopts its answer only when the stored
// token is still the one it sent, so a sign-out during a refresh stays a sign-out.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "auth/records.h"
#include "base/runtime.h"
#include "net/http.h"

namespace auth {

// Sends one request and waits for its answer (net::send_and_wait in the program).
using Transport = std::function<net::Result(net::Request)>;
// Now, in milliseconds since the Unix epoch.
using Clock = std::function<std::int64_t()>;
// Opens a URL with the desktop's default handler; false when it could not be started.
using BrowserOpener = std::function<bool(const std::string& url)>;

// Where the refresh token is kept. All three calls block the calling thread.
struct TokenStore {
  std::function<std::optional<std::string>()> read;                    // never fails
  std::function<std::optional<AuthError>(const std::string&)> store;  // an error only when nothing was saved
  std::function<void()> clear;                                         // never fails
};

struct Deps {
  std::string origin;  // the service origin
  Transport transport;
  Clock now_ms;
  // Builds the token store for the account name the session derives from the origin.
  std::function<TokenStore(const std::string& account)> token_store;
  BrowserOpener open_browser;
};

// The system clock in whole milliseconds since the epoch; 0 before it.
std::int64_t system_now_ms();

// The outcome that a sign-in callback hands to the waiting browser sign-in.
struct OAuthOutcome {
  std::optional<std::string> code;
  std::string failure;  // when there is no code
};
using OAuthChannel = rt::Oneshot<OAuthOutcome>;

inline constexpr std::chrono::milliseconds kRequestTimeout{20000};
inline constexpr std::int64_t kFreshMarginMs = 60000;

// Whether a token expiring at `expires_at_ms` is still fresh at `now_ms`: more than 60 s left.
bool is_fresh(std::int64_t expires_at_ms, std::int64_t now_ms);

class AuthState {
 public:
  explicit AuthState(Deps deps);
  AuthState(const AuthState&) = delete;
  AuthState& operator=(const AuthState&) = delete;

  const std::string& base_url() const { return base_url_; }
  const std::string& account() const { return account_; }

  // The cached access token while fresh, else a refresh. Nothing when signed out.
  Result<std::optional<std::string>> access_token();
  // The cached access token while fresh; never reads the token store or the network.
  std::optional<std::string> cached_access_token() const;
  // Refreshes unless another caller already did; concurrent callers share one request.
  Result<std::optional<std::string>> refresh();
  // Stores the refresh token first, then takes the access token; the session is unchanged on error.
  std::optional<AuthError> adopt(const TokenPair& pair);
  // Clears the stored token and the whole in-memory session. The pending sign-in is not touched.
  void forget();
  // Bumped by every adopt and forget.
  std::uint64_t generation();
  // Loads the profile with a valid access token and caches it.
  Result<std::optional<SessionUser>> load_user();

  // The start-up status, computed once; concurrent callers wait for the one computation.
  VaultStatus restore_on_start();
  // The answer to `auth_status`: the start-up status for the first call of the process, a fresh one after
  // and after any sign-in or sign-out (a page loaded only after a sign-in must not read the signed-out start).
  VaultStatus serve_status();

  // Registers a browser sign-in that waits for `state`; an older one is cancelled.
  OAuthChannel expect_oauth(std::string state);
  // Removes the pending sign-in only if it is still `channel`'s. Returns whether it removed it.
  bool drop_pending(const OAuthChannel& channel);
  // Hands a sign-in callback link to the waiting sign-in. True when it delivered an outcome.
  bool complete_oauth(std::string_view link);

  // Account requests: the record, or the error of the exchange.
  template <class T>
  Result<T> post_json(const std::string& path, const Json& body, const std::optional<std::string>& bearer);
  template <class T>
  Result<T> get_json(const std::string& path, const std::string& token);

  // The token store.
  std::optional<std::string> read_refresh_token() { return store_.read(); }
  std::optional<AuthError> store_refresh_token(const std::string& token) { return store_.store(token); }
  void clear_refresh_token() { store_.clear(); }

  bool open_browser(const std::string& url) { return deps_.open_browser && deps_.open_browser(url); }

 private:
  struct Session {
    std::optional<std::string> access_token;
    std::int64_t expires_at_ms = 0;
    std::optional<SessionUser> user;
    std::optional<Json> me;
  };
  struct PendingOAuth {
    std::string state;
    OAuthChannel sender;
  };

  std::optional<std::string> fresh_token_locked() const;
  std::optional<AuthError> adopt_locked(const TokenPair& pair);
  void forget_locked();
  net::Request request(std::string method, const std::string& path, const std::optional<std::string>& bearer) const;

  friend VaultStatus status_of(AuthState& state);

  Deps deps_;
  std::string base_url_;
  std::string account_;
  TokenStore store_;

  std::mutex refresh_lock_;
  std::mutex store_m_;
  std::uint64_t generation_ = 0;  // under store_m_
  mutable std::mutex session_m_;
  Session session_;
  std::mutex pending_m_;
  std::optional<PendingOAuth> pending_;

  std::mutex startup_m_;
  std::optional<VaultStatus> startup_status_;
  std::atomic<bool> status_served_{false};
};

// The session's status; never fails: profile errors give the offline status (signed in while a refresh
// token is stored, the last known user, no access token).
VaultStatus status_of(AuthState& state);

// The account name under which the refresh token is stored, for a service origin.
std::string account_for(std::string_view origin);

}  // namespace auth
