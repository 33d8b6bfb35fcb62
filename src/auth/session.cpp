/*
 * Keeps one sign-in alive: it hands out the cached access token while that is fresh and otherwise
 * trades the stored refresh token for a new pair. Profile loading and status build on that path,
 * so asking for the status can itself refresh, adopt a new pair or sign out. Methods ending in
 * _locked expect the caller to hold the mutex, since these mutexes cannot be taken twice by one
 * thread. The browser sign-in part only matches a callback link to the waiting channel; its
 * outcome changes no token here.
 */
#include "auth/session.h"

#include <limits>

#include "base/log.h"
#include "config/identity.h"
#include "url/url.h"

namespace auth {
namespace {
constexpr const char* kSessionTarget = "auth";
constexpr std::string_view kAccount = "refresh-token";
}  // namespace

std::int64_t system_now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

bool is_fresh(std::int64_t expires_at_ms, std::int64_t now_ms) {
  // An expiry so far in the past that subtracting the margin would overflow is not fresh.
  if (expires_at_ms < std::numeric_limits<std::int64_t>::min() + kFreshMarginMs) return false;
  // With the 60000 ms margin, an expiry of 1000000 is fresh at 939999 but no longer at 940000. The
  // default expiry of 0 is never fresh for a clock that starts at 0.
  return expires_at_ms - kFreshMarginMs > now_ms;
}

std::string account_for(std::string_view origin) {
  std::string_view trimmed = origin;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed == origin) return std::string(kAccount);
  return std::string(kAccount) + "@" + std::string(trimmed);
}

AuthState::AuthState(Deps deps) : deps_(std::move(deps)) {
  std::string_view origin = deps_.origin;
  while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
  // Request paths start with a slash, so the trailing ones are cut here to keep the joined URL
  // free of a double slash.
  base_url_ = std::string(origin);
  account_ = account_for(deps_.origin);
  if (!deps_.now_ms) deps_.now_ms = system_now_ms;
  if (deps_.token_store) store_ = deps_.token_store(account_);
  if (!store_.read) store_.read = [] { return std::optional<std::string>(); };
  // Reports an error instead of pretending to save, so without a store adopt fails and no session
  // begins.
  if (!store_.store) store_.store = [](const std::string&) {
    return std::optional<AuthError>(AuthError::message("Credential store unavailable: no store"));
  };
  if (!store_.clear) store_.clear = [] {};
}

// ---- Requests ----

net::Request AuthState::request(std::string method, const std::string& path,
                                const std::optional<std::string>& bearer) const {
  net::Request r;
  r.method = std::move(method);
  r.url = base_url_ + path;
  r.timeout = kRequestTimeout;
  r.remember_peer = true;
  // Credentials and passwords never reach another origin: no redirect there is followed.
  r.follow_cross_origin = false;
  r.headers.emplace_back("x-quorvane-client", config::kUserAgent);
  if (bearer) r.headers.emplace_back("authorization", "Bearer " + *bearer);
  return r;
}

template <class T>
Result<T> AuthState::post_json(const std::string& path, const Json& body, const std::optional<std::string>& bearer) {
  net::Request r = request("POST", path, bearer);
  r.headers.emplace_back("content-type", "application/json");
  r.body = body.dump();
  if (!deps_.transport) return AuthError::network();
  return read_answer<T>(deps_.transport(std::move(r)));
}

template <class T>
Result<T> AuthState::get_json(const std::string& path, const std::string& token) {
  net::Request r = request("GET", path, token);
  if (!deps_.transport) return AuthError::network();
  return read_answer<T>(deps_.transport(std::move(r)));
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A request for another record type needs its own line.
template Result<Json> AuthState::post_json<Json>(const std::string&, const Json&, const std::optional<std::string>&);
template Result<TokenPair> AuthState::post_json<TokenPair>(const std::string&, const Json&,
                                                           const std::optional<std::string>&);
template Result<OAuthAuthorize> AuthState::post_json<OAuthAuthorize>(const std::string&, const Json&,
                                                                     const std::optional<std::string>&);
template Result<Json> AuthState::get_json<Json>(const std::string&, const std::string&);

// ---- Tokens ----

std::optional<std::string> AuthState::fresh_token_locked() const {
  // Needs session_m_ held, because token and expiry must be read as one pair.
  if (session_.access_token && is_fresh(session_.expires_at_ms, deps_.now_ms())) return session_.access_token;
  return std::nullopt;
}

Result<std::optional<std::string>> AuthState::access_token() {
  {
    std::lock_guard lock(session_m_);
    if (auto token = fresh_token_locked()) return std::optional<std::string>(std::move(token));
  }
  // The session lock is released by now; refresh takes it again itself, after the refresh lock.
  return refresh();
}

std::optional<std::string> AuthState::cached_access_token() const {
  std::lock_guard lock(session_m_);
  return fresh_token_locked();
}

Result<std::optional<std::string>> AuthState::refresh() {
  // Held through the whole exchange. A second caller waits here, then finds the first one's new
  // token in the check below and sends nothing.
  std::lock_guard refresh_guard(refresh_lock_);
  {
    std::lock_guard lock(session_m_);
    if (auto token = fresh_token_locked()) return std::optional<std::string>(std::move(token));
  }
  // Read before the stored token: if anything adopts or forgets a token while the request is out,
  // its answer no longer belongs to the session.
  const std::uint64_t sent_in = generation();
  auto stored = read_refresh_token();
  // No stored token means signed out, which is a success without a value, not an error.
  if (!stored) return std::optional<std::string>();

  auto answer = post_json<TokenPair>("/api/v1/auth/refresh", Json{{"refreshToken", *stored}}, std::nullopt);
  // Taken only after the answer is in, so a sign-out need not wait for the network. It then stays
  // held from the generation check through the adoption, so no other change can slip in between.
  std::lock_guard store_guard(store_m_);
  if (generation_ != sent_in) {
    // Signed out (or in again) meanwhile: keep what that left.
    QLOG_INFO(kSessionTarget, "the session changed during a refresh; its answer is dropped");
    std::lock_guard lock(session_m_);
    // After a sign-out this yields nothing; after a new sign-in, that session's token if fresh.
    // For example, a request sent in generation 4 that returns in generation 5 ends here.
    return fresh_token_locked();
  }
  if (!answer.ok()) {
    const AuthError& e = answer.error();
    // Only these two statuses end the session. A lost connection or a 500 is returned as an error
    // and leaves the stored token for a later try.
    if (e.kind == AuthError::Kind::api && (e.status == 401 || e.status == 403)) {
      QLOG_INFO(kSessionTarget, "the service rejected the stored session; signing out");
      // The store lock is already held, so calling forget here would lock it twice.
      forget_locked();
      return std::optional<std::string>();
    }
    return e;
  }
  std::string token = answer.value().access_token;
  if (auto e = adopt_locked(answer.value())) return *e;
  return std::optional<std::string>(std::move(token));
}

std::uint64_t AuthState::generation() {
  std::lock_guard lock(store_m_);
  return generation_;
}

std::optional<AuthError> AuthState::adopt(const TokenPair& pair) {
  std::lock_guard lock(store_m_);
  auto e = adopt_locked(pair);
  // A sign-in: the start-up status, if not served yet, describes a session that is gone.
  if (!e) status_served_.store(true);
  return e;
}

std::optional<AuthError> AuthState::adopt_locked(const TokenPair& pair) {
  // Must run before the generation and session change: a failed save returns with both untouched.
  if (auto e = store_refresh_token(pair.refresh_token)) return e;
  ++generation_;
  std::lock_guard lock(session_m_);
  session_.access_token = pair.access_token;
  session_.expires_at_ms = pair.access_token_expires_at_ms;
  return std::nullopt;
}

void AuthState::forget() {
  std::lock_guard lock(store_m_);
  forget_locked();
  status_served_.store(true);
}

void AuthState::forget_locked() {
  ++generation_;
  clear_refresh_token();
  std::lock_guard lock(session_m_);
  // Drops the cached user and profile along with the token, so the offline status cannot show them
  // after a sign-out.
  session_ = Session{};
}

Result<std::optional<SessionUser>> AuthState::load_user() {
  auto token = access_token();
  if (!token.ok()) return token.error();
  if (!token.value()) return std::optional<SessionUser>();

  // Read as plain JSON first, so the cached answer also keeps keys the profile record does not
  // know.
  auto answer = get_json<Json>("/api/v1/me", *token.value());
  if (!answer.ok()) return answer.error();
  auto me = read_me(answer.value());
  if (!me) return AuthError::message(std::string(kUnexpectedAnswer));
  SessionUser user = SessionUser::from(*me);

  std::lock_guard lock(session_m_);
  // Reached only on success; every earlier return leaves the last known user for the offline
  // status.
  session_.user = user;
  session_.me = std::move(answer.value());
  return std::optional<SessionUser>(std::move(user));
}

VaultStatus status_of(AuthState& s) {
  // Runs before the session lock is taken, because load_user locks it too.
  auto user = s.load_user();
  std::lock_guard lock(s.session_m_);
  if (user.ok()) {
    if (!user.value()) return VaultStatus{};
    return VaultStatus{true, std::move(user.value()), s.session_.me, s.session_.access_token};
  }
  // Offline fallback: the service could not be asked, so keep what is known.
  bool stored = s.read_refresh_token().has_value();
  // With a stored token but no profile loaded yet, such as an offline start, this says signed in
  // with no user.
  return VaultStatus{stored, s.session_.user, s.session_.me, std::nullopt};
}

VaultStatus AuthState::restore_on_start() {
  std::lock_guard lock(startup_m_);
  if (!startup_status_) startup_status_ = status_of(*this);
  return *startup_status_;
}

VaultStatus AuthState::serve_status() {
  // The exchange reads and sets the flag in one step, so of several simultaneous first calls just
  // one takes the start-up path.
  if (!status_served_.exchange(true)) return restore_on_start();
  return status_of(*this);
}

// ---- Browser sign-in ----

OAuthChannel AuthState::expect_oauth(std::string state) {
  OAuthChannel channel;
  std::optional<PendingOAuth> replaced;
  {
    std::lock_guard lock(pending_m_);
    replaced = std::move(pending_);
    pending_ = PendingOAuth{std::move(state), channel};
  }
  // Closed after the pending lock is released, so nothing the close sets off can find that lock
  // held.
  if (replaced) replaced->sender.close();
  return channel;
}

bool AuthState::drop_pending(const OAuthChannel& channel) {
  std::lock_guard lock(pending_m_);
  // A sign-in that was replaced may give up late; comparing channels keeps it from removing its
  // successor.
  if (pending_ && pending_->sender.same(channel)) {
    pending_.reset();
    return true;
  }
  return false;
}

bool AuthState::complete_oauth(std::string_view link) {
  std::lock_guard lock(pending_m_);
  if (!pending_) return false;

  auto parsed = url::parse(link);
  // A link that does not parse or has no query yields no state and is turned down below.
  std::string query = parsed && parsed->query ? *parsed->query : std::string();
  std::optional<std::string> code, state, error;
  for (auto& [key, value] : url::form_pairs(query)) {
    // When a key is repeated, the last value counts.
    if (key == "code") code = std::move(value);
    else if (key == "state") state = std::move(value);
    else if (key == "error") error = std::move(value);
  }
  if (!state || *state != pending_->state) return false;  // not this sign-in's link: keep waiting

  OAuthOutcome outcome;
  // A code wins even if the link also carries an error. The link's own error text is never passed
  // on, only one of two fixed messages.
  if (code) outcome.code = std::move(code);
  else if (error && *error == "unauthenticated") outcome.failure = "Sign in was not completed.";
  else outcome.failure = "Sign in failed.";
  pending_->sender.send(std::move(outcome));
  // Once delivered, the same link opened again finds nothing pending and returns false.
  pending_.reset();
  return true;
}

}  // namespace auth
