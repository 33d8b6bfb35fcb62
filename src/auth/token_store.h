#pragma once
// The refresh token's places: the desktop's Secret Service item, else the file vault.
#include <chrono>
#include <string>

#include "auth/session.h"

namespace auth {

// The Secret Service item's attributes. Items stored by earlier versions are found through exactly
// these three; the item is created with them plus "application".
inline constexpr const char* kSecretTarget = "default";
inline constexpr const char* kSecretApplication = "quorvane-desktop";

// How long one token-store operation may wait for the Secret Service, an unlock prompt included
// (scaled in test builds). Past it the prompt is dismissed and the store falls back to the vault.
std::chrono::milliseconds secret_service_deadline();

// The program's token store for `account`: reads, stores and clears the Secret Service item, falling
// back to the file vault (file_vault::dir()) when the Secret Service cannot keep the token. A token in
// the vault is the newer one and wins over an item that could not be removed when it was stored.
TokenStore system_token_store(std::string account);

// Whether the last read of the Secret Service found the token's item locked after asking to unlock
// it (the user dismissed the prompt). A later read that finds it unlocked, or a stored token, clears it.
bool unlock_refused();

}  // namespace auth
