/*
 * Builds per-user directory paths from environment values and handles two file tasks: locating the
 * executable and replacing a file. The directory functions share one lookup passed in by the
 * caller, so they can be given something other than the real environment. They only compute paths:
 * nothing here creates a directory or checks that one exists.
 */
#include "base/paths.h"

#include <glib.h>

#include <cstdlib>
#include <system_error>

#include "base/session_bus.h"

namespace paths {
namespace {
// An empty or relative XDG value counts as unset. HOME only has to be non-empty, so a relative
// HOME gives a relative result.
std::optional<std::filesystem::path> base_dir(const EnvLookup& env, const char* xdg_var, const char* fallback) {
  if (auto v = env(xdg_var); v && !v->empty() && std::filesystem::path(*v).is_absolute()) {
    return std::filesystem::path(*v);
  }
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home) / fallback;
  return std::nullopt;
}
}  // namespace

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == base::session_bus::kVariable) {
      // When rewritten, the address is returned even if it holds nothing, so a variable that was
      // absent at start still reads as absent.
      if (auto desktop = base::session_bus::desktop(); desktop.rewritten) return desktop.address;
    }
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

std::optional<std::filesystem::path> local_data_dir(std::string_view app_id, const EnvLookup& env) {
  auto base = base_dir(env, "XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / app_id;
}

std::optional<std::filesystem::path> cache_dir(std::string_view app_id, const EnvLookup& env) {
  auto base = base_dir(env, "XDG_CACHE_HOME", ".cache");
  if (!base) return std::nullopt;
  return *base / app_id;
}

std::optional<std::filesystem::path> user_data_home(const EnvLookup& env) {
  return base_dir(env, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> user_config_home(const EnvLookup& env) {
  return base_dir(env, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

bool replace_contents(const std::filesystem::path& file, std::string_view contents) {
  // The length is passed explicitly, so the view needs no terminating null. The mode 0666 is still
  // narrowed by the umask.
  return g_file_set_contents_full(file.c_str(), contents.data(), static_cast<gssize>(contents.size()),
                                  static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                     G_FILE_SET_CONTENTS_DURABLE),
                                  0666, nullptr) != FALSE;
}

}  // namespace paths
