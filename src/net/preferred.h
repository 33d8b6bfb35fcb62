#pragma once
// The remembered preferred address: the IP address that last answered an account or proxied
// request, kept in memory and in the file "preferred-address" of the local data directory, and put
// first by the client's resolver.
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "net/address.h"

namespace net {

// Reads "preferred-address" from `dir` (the per-user local data directory) and keeps the file's
// path for later writes. Called once at start-up; errors are silent.
void init(std::filesystem::path dir);

// Records the peer of an answer. An address equal to the stored one changes nothing; a new one is
// stored and written to the file in the background (when init has run). Never fails.
void remember(const std::optional<Address>& peer);

// The address stored now.
std::optional<Address> preferred();

// One store of the preferred address with its file. The process uses one (behind the functions
// above); tests build their own.
class PreferredStore {
 public:
  void init(const std::filesystem::path& dir);
  void remember(const std::optional<Address>& peer);
  std::optional<Address> get() const;

 private:
  mutable std::shared_mutex m_;
  std::optional<Address> address_;
  std::once_flag file_set_;
  std::optional<std::filesystem::path> file_;  // set once, never changed afterwards
  bool file_ready_ = false;                    // guarded by m_
};

}  // namespace net
