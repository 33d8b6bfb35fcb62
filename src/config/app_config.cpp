#include "config/app_config.h"

#include <initializer_list>

namespace config {
namespace {

std::string directive(std::string_view name, std::initializer_list<std::string_view> sources) {
  std::string d(name);
  for (auto s : sources) {
    d += ' ';
    d += s;
  }
  return d;
}

std::string build_policy() {
  const std::string service(kServiceOrigin), media(kMediaOrigin), ws(kWebSocketOrigin);
  const std::initializer_list<std::string> directives = {
      directive("default-src", {"'self'"}),
      directive("script-src", {"'self'"}),
      directive("style-src", {"'self'", "'unsafe-inline'"}),
      directive("font-src", {"'self'", "data:"}),
      directive("img-src", {"'self'", "data:", "blob:", "asset:", "http://asset.localhost", "https://*.scdn.co",
                            "https://*.spotifycdn.com", "https://*.googleusercontent.com", "https://*.mzstatic.com",
                            "https://*.dzcdn.net", "https://*.tidal.com", "https://*.media-amazon.com",
                            "https://*.ssl-images-amazon.com", "https://cdn.discordapp.com",
                            "https://avatars.githubusercontent.com", service, media}),
      directive("media-src", {"'self'", "blob:", service, "asset:", "http://asset.localhost"}),
      directive("connect-src", {"'self'", "ipc:", "http://ipc.localhost", "http://api.localhost", "api://localhost",
                                service, ws}),
      directive("worker-src", {"'self'", "blob:"}),
      directive("object-src", {"'none'"}),
      directive("base-uri", {"'self'"}),
      directive("form-action", {"'none'"}),
      directive("frame-ancestors", {"'none'"}),
  };
  std::string policy;
  for (const auto& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d;
  }
  return policy;
}

}  // namespace

const std::string& content_security_policy() {
  static const std::string policy = build_policy();
  return policy;
}

}  // namespace config
