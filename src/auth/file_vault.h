#pragma once
// The file vault: the refresh token in a small file of the per-user local data directory, used when
// the Secret Service cannot keep it. The token is kept in the clear (there is no key to protect it
// with), so the directory is 0700, the file 0600, and it is replaced atomically.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_vault {

// Sets the vault's directory once for the process; later calls are ignored.
void set_dir(const std::filesystem::path& dir);
// The directory; nothing when it was never set (the vault is then unavailable).
std::optional<std::filesystem::path> dir();

// "session-" and the account with every character other than an ASCII letter, digit or "-" replaced
// by one "_".
std::string file_name(std::string_view account);
// The vault file's full path; nothing when the directory is unset.
std::optional<std::filesystem::path> path(std::string_view account);

// The stored token: nothing when the file is missing, unreadable, empty, not UTF-8, or not a regular
// file (a link is not followed).
std::optional<std::string> read_at(const std::filesystem::path& file);
// Writes the token through a temporary file of this write's own (the temporary name, a "-" and a
// unique suffix; O_EXCL, 0600), flushes it to disk and renames it into place; creates the directory
// and sets it to 0700. Writes are serialised. On failure the temporary file is removed and false
// returned.
bool write_at(const std::filesystem::path& file, std::string_view token);
// Removes the file and stray temporary files; errors are ignored.
void remove_at(const std::filesystem::path& file);

// The temporary name beside `file`: its name followed by ".partial".
std::filesystem::path temporary_of(const std::filesystem::path& file);

}  // namespace file_vault
