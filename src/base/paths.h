#pragma once
// Per-user directories of an application, named by its identifier (the program's is config::kIdentifier).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace paths {

// Reads an environment variable; nothing when it is absent.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
// The process's environment as the program was started with it: the session bus's address is the
// desktop's, not the one this process keeps to itself (base/session_bus.h).
EnvLookup process_env();

// The application's per-user local data directory: the user's data directory (XDG_DATA_HOME when it
// is an absolute path, else HOME + ".local/share") followed by the application identifier `app_id`.
// Nothing when neither gives a folder.
std::optional<std::filesystem::path> local_data_dir(std::string_view app_id, const EnvLookup& env = process_env());

// The user's cache directory for the web engine's own data (XDG_CACHE_HOME when absolute, else
// HOME + ".cache") followed by the application identifier `app_id`.
std::optional<std::filesystem::path> cache_dir(std::string_view app_id, const EnvLookup& env = process_env());

// The user's own data and configuration directories (XDG_DATA_HOME / XDG_CONFIG_HOME when absolute,
// else HOME + ".local/share" / ".config"), without the application identifier.
std::optional<std::filesystem::path> user_data_home(const EnvLookup& env = process_env());
std::optional<std::filesystem::path> user_config_home(const EnvLookup& env = process_env());

// The running executable's own path; nothing when the system does not tell it.
std::optional<std::filesystem::path> executable();

// Replaces the file's contents as one step: written beside it, flushed to disk and renamed over it,
// so that a crash leaves the old contents or the new ones, never a part. False when it failed.
bool replace_contents(const std::filesystem::path& file, std::string_view contents);

}  // namespace paths
