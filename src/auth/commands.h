#pragma once
// The sign-in commands of the web client, over the account session. All but auth_has_session block on
// the network and run on worker threads.
#include <string>
#include <string_view>

#include "auth/records.h"
#include "auth/session.h"

namespace auth {

// Whether a refresh token is stored (no request: it may no longer be valid).
bool auth_has_session(AuthState& s);
// The start-up status for the first call of the process, a fresh status after; never fails.
VaultStatus auth_status(AuthState& s);
Result<VaultStatus> auth_login(AuthState& s, const std::string& email, const std::string& password);
Result<VaultStatus> auth_register(AuthState& s, const std::string& email, const std::string& password,
                                  const std::string& display_name);
// Browser sign-in with a proof key; waits up to 300 s for the sign-in callback.
Result<VaultStatus> auth_oauth_start(AuthState& s, const std::string& provider);
Result<std::optional<std::string>> auth_refresh(AuthState& s);
Result<std::optional<std::string>> auth_access_token(AuthState& s);
// Sign-outs never fail: the local session ends even when the service cannot be told.
void auth_logout(AuthState& s);
void auth_logout_all(AuthState& s);
void auth_forget(AuthState& s);

// ---- Proof keys ----

// 64 characters drawn uniformly from the 66 unreserved URL characters, from the kernel's random source.
std::string code_verifier();
// SHA-256 of the verifier, base64url without padding (43 characters).
std::string code_challenge(std::string_view verifier);

// Whether an authorize URL from the service may be handed to the desktop's URL handler: https with a
// host (test builds also take http on a loopback host, for the fake service).
bool acceptable_authorize_url(std::string_view url);

inline constexpr std::chrono::milliseconds kOAuthWait{300000};

// ---- Answers to the page ----

// A command's answer as the page gets it: the value resolves its promise, or (ok false) rejects it.
struct PageAnswer {
  bool ok = true;
  nlohmann::json value;
};
nlohmann::json page_json(const VaultStatus& status);
PageAnswer page_answer(const Result<VaultStatus>& result);
PageAnswer page_answer(const Result<std::optional<std::string>>& result);

}  // namespace auth
