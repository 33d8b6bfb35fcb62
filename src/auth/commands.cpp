/*
 * Carries out the web client's sign-in and sign-out commands on an AuthState passed in by the
 * caller. Each way of signing in ends alike: a token pair from the service is adopted by the
 * session, then a status is read from it. The browser sign-in adds a proof key and a wait for the
 * callback before that point. The page_answer functions turn the results into the value that
 * settles the page's promise.
 */
#include "auth/commands.h"

#include <gio/gio.h>
#include <glib.h>

#include <array>

#include "base/random.h"
#include "url/url.h"

namespace auth {
namespace {

// The request carries no access token, as there is no session yet. When adopt reports an error,
// that error is the answer and no status is read.
Result<VaultStatus> sign_in_with(AuthState& s, const std::string& path, const Json& body) {
  auto pair = s.post_json<TokenPair>(path, body, std::nullopt);
  if (!pair.ok()) return pair.error();
  if (auto e = s.adopt(pair.value())) return *e;
  return status_of(s);
}

// The token is fetched first, because the service is told with it, and forget comes last. Without
// a usable token the service is not told at all.
void sign_out_with(AuthState& s, const std::string& path) {
  auto token = s.access_token();
  if (token.ok() && token.value()) {
    // The outcome is ignored: the local sign-out happens either way.
    (void)s.post_json<Json>(path, Json::object(), token.value());
  }
  s.forget();
}

[[maybe_unused]] bool is_loopback_host(std::string host) {
  // A URL writes an IPv6 host as "[::1]", while GLib parses the bare "::1". Apart from
  // "localhost", names are not resolved and count as not loopback.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (g_ascii_strcasecmp(host.c_str(), "localhost") == 0) return true;
  GInetAddress* addr = g_inet_address_new_from_string(host.c_str());
  if (!addr) return false;
  bool loopback = g_inet_address_get_is_loopback(addr);
  g_object_unref(addr);
  return loopback;
}

}  // namespace

bool auth_has_session(AuthState& s) { return s.read_refresh_token().has_value(); }

VaultStatus auth_status(AuthState& s) { return s.serve_status(); }

Result<VaultStatus> auth_login(AuthState& s, const std::string& email, const std::string& password) {
  return sign_in_with(s, "/api/v1/auth/login", Json{{"email", email}, {"password", password}});
}

Result<VaultStatus> auth_register(AuthState& s, const std::string& email, const std::string& password,
                                  const std::string& display_name) {
  return sign_in_with(s, "/api/v1/auth/register",
                      Json{{"email", email}, {"password", password}, {"displayName", display_name}});
}

Result<std::optional<std::string>> auth_refresh(AuthState& s) { return s.refresh(); }
Result<std::optional<std::string>> auth_access_token(AuthState& s) { return s.access_token(); }

void auth_logout(AuthState& s) { sign_out_with(s, "/api/v1/auth/logout"); }
void auth_logout_all(AuthState& s) { sign_out_with(s, "/api/v1/auth/logout-all"); }
void auth_forget(AuthState& s) { s.forget(); }

Result<VaultStatus> auth_oauth_start(AuthState& s, const std::string& provider) {
  // The provider becomes part of the request path, so only these three exact names get through.
  if (provider != "google" && provider != "github" && provider != "discord") {
    return AuthError::message("That sign-in method is not available.");
  }
  // The verifier stays in this call until the exchange; the authorize request carries only its
  // hash. The service can then check that both requests come from the same client.
  const std::string verifier = code_verifier();
  auto authorize = s.post_json<OAuthAuthorize>("/api/v1/auth/oauth/" + provider + "/authorize",
                                               Json{{"codeChallenge", code_challenge(verifier)}}, std::nullopt);
  if (!authorize.ok()) return authorize.error();
  // The URL goes to the desktop's handler for its scheme: only a web page may be opened that way.
  if (!acceptable_authorize_url(authorize.value().authorize_url)) {
    return AuthError::message(std::string(kUnexpectedAnswer));
  }

  // Registered before the browser opens, so a callback that comes at once is not lost.
  OAuthChannel channel = s.expect_oauth(authorize.value().state);
  if (!s.open_browser(authorize.value().authorize_url)) {
    // No callback is expected once the launch has failed, so the entry must not stay registered.
    s.drop_pending(channel);
    return AuthError::message("Could not open your browser.");
  }

  auto outcome = channel.recv_for(rt::scaled(kOAuthWait));
  if (!outcome) {
    // Time-out or replacement by a newer sign-in. Only this call's own entry is removed.
    bool timed_out = s.drop_pending(channel);
    channel.close();
    // A callback that took the entry just as the wait ended has delivered by now.
    outcome = channel.recv_for(std::chrono::milliseconds(0));
    if (!outcome) return AuthError::message(timed_out ? "Sign in timed out." : "Sign in was cancelled.");
  }
  if (!outcome->code) return AuthError::message(outcome->failure);

  auto pair = s.post_json<TokenPair>("/api/v1/auth/oauth/exchange",
                                     Json{{"code", *outcome->code}, {"codeVerifier", verifier}}, std::nullopt);
  if (!pair.ok()) return pair.error();
  if (auto e = s.adopt(pair.value())) return *e;
  return status_of(s);
}

std::string code_verifier() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  static_assert(kAlphabet.size() == 66);
  // Bytes of 198 and above are dropped so that each of the 66 characters is equally likely (198 = 3 × 66).
  constexpr unsigned kLimit = 256 - 256 % 66;
  std::string out;
  out.reserve(64);
  // About 74 of 96 bytes pass the limit on average, so one round is usually enough; the loop
  // covers the rest.
  std::array<unsigned char, 96> buf{};
  while (out.size() < 64) {
    base::random_bytes(buf.data(), buf.size());
    for (unsigned char b : buf) {
      if (b >= kLimit) continue;
      out += kAlphabet[b % 66];
      if (out.size() == 64) break;
    }
  }
  return out;
}

std::string code_challenge(std::string_view verifier) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
  guint8 digest[32];
  // GLib reads len as the buffer's size and sets it to the digest's length, so it must be filled
  // in beforehand.
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out;
  // The 32 bytes encode to 44 characters, the last one "="; dropping it leaves 43.
  for (const gchar* p = b64; *p; ++p) {
    if (*p == '+') out += '-';
    else if (*p == '/') out += '_';
    else if (*p != '=') out += *p;
  }
  g_free(b64);
  return out;
}

nlohmann::json page_json(const VaultStatus& status) {
  // The page's JSON type keeps no key order; the values are what matter to it.
  return nlohmann::json::parse(to_json(status).dump());
}

PageAnswer page_answer(const Result<VaultStatus>& result) {
  if (!result.ok()) return {false, nlohmann::json(result.error().text)};
  return {true, page_json(result.value())};
}

PageAnswer page_answer(const Result<std::optional<std::string>>& result) {
  if (!result.ok()) return {false, nlohmann::json(result.error().text)};
  // Having no token is not an error: the promise resolves with null.
  return {true, result.value() ? nlohmann::json(*result.value()) : nlohmann::json(nullptr)};
}

bool acceptable_authorize_url(std::string_view text) {
  auto u = url::parse(text);
  if (!u || !u->host || u->host->empty()) return false;
  if (u->scheme == "https") return true;
#ifdef QUORVANE_TEST_HOOKS
  if (u->scheme == "http") return is_loopback_host(*u->host);
#endif
  // Other schemes could start any program registered for them on the desktop.
  return false;
}

}  // namespace auth
