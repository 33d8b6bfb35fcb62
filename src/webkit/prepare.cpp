/*
 * Plans the environment variables that steer the web engine and its media pipeline, then writes
 * them into this process. The two planners only read through the lookup they are given and return
 * name and value pairs, so they change nothing themselves. prepare collects both plans before its
 * first write, so each decision rests on the environment as it was at the start.
 */
#include "webkit/prepare.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/fatal.h"
#include "base/log.h"
#include "base/session_bus.h"
#include "config/identity.h"

namespace webkit {

Assignments plan_environment(const paths::EnvLookup& env, const std::function<bool()>& nvidia_present) {
  Assignments out;
  if (!env("WEBKIT_DISABLE_DMABUF_RENDERER") && nvidia_present()) {
    out.emplace_back("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  }
  if (!env("APPIMAGE") || env("GST_REGISTRY")) return out;

  std::filesystem::path base;
  if (auto xdg = env("XDG_CACHE_HOME"); xdg && !xdg->empty()) {
    base = *xdg;  // used as given, also when relative
  } else if (auto home = env("HOME")) {
    base = std::filesystem::path(*home) / ".cache";
  } else {
    // Without a base folder the registry is left alone, but a renderer entry made above is still
    // returned.
    return out;
  }
  out.emplace_back("GST_REGISTRY", (base / config::kIdentifier / "gstreamer-registry.bin").string());
  return out;
}

Assignments plan_media_source(const paths::EnvLookup& env, const std::optional<std::filesystem::path>& plugin_dir) {
  Assignments out;
  if (plugin_dir) {
    auto user = env("GST_PLUGIN_PATH");
    // An empty user value counts as unset, so no stray colon is added; "/p" and "/a:/b" give
    // "/p:/a:/b".
    out.emplace_back("GST_PLUGIN_PATH", user && !user->empty() ? plugin_dir->string() + ":" + *user : plugin_dir->string());
  }
  auto protocols = env("WEBKIT_GST_ALLOWED_URI_PROTOCOLS");
  if (!protocols || protocols->empty()) {
    out.emplace_back("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset");
    return out;
  }
  std::string_view rest = *protocols;
  while (!rest.empty()) {
    // Entries are compared whole: "http,assets" yields "http", then "assets", and no match. At the
    // last entry comma is npos, so substr takes all that is left.
    size_t comma = rest.find(',');
    if (rest.substr(0, comma) == "asset") return out;  // already allowed
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  out.emplace_back("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", *protocols + ",asset");
  return out;
}

std::optional<std::filesystem::path> find_media_plugin_dir(const std::filesystem::path& executable) {
  // An empty path, which prepare passes when the executable is unknown, stops here too.
  if (!executable.is_absolute()) return std::nullopt;
  const auto bin = executable.parent_path();
  for (const auto& dir : {bin.parent_path() / "lib/quorvane-desktop/gstreamer-1.0", bin / "gstreamer-1.0"}) {
    struct stat d{}, f{};
    // stat follows symbolic links, so type and mode are those of the target.
    if (stat(dir.c_str(), &d) != 0 || !S_ISDIR(d.st_mode) || (d.st_mode & S_IWOTH)) continue;
    if (stat((dir / kMediaPluginFile).c_str(), &f) != 0 || !S_ISREG(f.st_mode) || (f.st_mode & S_IWOTH)) continue;
    return dir.lexically_normal();
  }
  return std::nullopt;
}

void prepare() {
  auto plan = plan_environment(paths::process_env(), [] {
    std::error_code ec;
    (void)std::filesystem::status("/proc/driver/nvidia/version", ec);
    return !ec;
  });
  auto plugin_dir = find_media_plugin_dir(paths::executable().value_or(std::filesystem::path()));
  if (!plugin_dir) QLOG_WARN("webkit::prepare", "the media source for stored songs is missing; they will not play");
  for (auto& a : plan_media_source(paths::process_env(), plugin_dir)) plan.push_back(std::move(a));
  for (const auto& [name, value] : plan) {
    // The 1 overwrites, which the merged lists need: they already contain the user's value.
    if (setenv(name.c_str(), value.c_str(), 1) != 0) base::fatal("failed to set environment variable " + name);
  }
  // The engine's processes start without the session bus, so that the program's media player is the
  // only one of the window; this process keeps it.
  base::session_bus::keep_to_this_process();
}

}  // namespace webkit
