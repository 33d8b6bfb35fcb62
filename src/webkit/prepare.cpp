#include "webkit/prepare.h"

#include <cstdlib>
#include <filesystem>

#include "base/fatal.h"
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
    return out;
  }
  out.emplace_back("GST_REGISTRY", (base / config::kIdentifier / "gstreamer-registry.bin").string());
  return out;
}

void prepare() {
  auto plan = plan_environment(paths::process_env(), [] {
    std::error_code ec;
    (void)std::filesystem::status("/proc/driver/nvidia/version", ec);
    return !ec;
  });
  for (const auto& [name, value] : plan) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) base::fatal("failed to set environment variable " + name);
  }
}

}  // namespace webkit
