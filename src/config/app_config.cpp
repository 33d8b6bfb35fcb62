/*
 * Settles the service, media and websocket origins and builds the content security policy from
 * them. Both results are function-local statics: the origins are fixed at the first call that
 * needs them, the policy at its first request, and later calls return references to the same
 * strings. In builds with test hooks, an environment variable can replace the origins, so it must
 * be set before that first call; a later change has no effect.
 */
#include "config/app_config.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include <glib.h>

namespace config {
namespace {

struct Origins {
  std::string service = QUORVANE_SERVICE_ORIGIN;
  std::string media = QUORVANE_MEDIA_ORIGIN;
  std::string websocket = QUORVANE_WS_ORIGIN;
};

#ifdef QUORVANE_TEST_HOOKS
// An http or https origin (scheme, host, optional port; no path, query or fragment); its ws or wss
// form. Nothing when the text is not such an origin.
std::optional<std::string> websocket_form(std::string_view text) {
  // The parsed URI is owned here and released once below. The host pointer belongs to it, so the
  // websocket text is built before the release.
  GUri* u = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!u) return std::nullopt;
  const std::string scheme = g_uri_get_scheme(u);  // always lower case
  const char* host = g_uri_get_host(u);
  const std::string path = g_uri_get_path(u);
  // User info is refused too, and a lone "/" counts as no path.
  const bool origin = host && *host && (path.empty() || path == "/") && !g_uri_get_query(u) && !g_uri_get_fragment(u) &&
                      !g_uri_get_userinfo(u) && (scheme == "http" || scheme == "https");
  std::optional<std::string> ws;
  if (origin) {
    ws = (scheme == "https" ? "wss://" : "ws://") + std::string(host);
    if (g_uri_get_port(u) >= 0) *ws += ":" + std::to_string(g_uri_get_port(u));
  }
  g_uri_unref(u);
  return ws;
}
#endif

const Origins& origins() {
  static const Origins o = [] {
    Origins o;
#ifdef QUORVANE_TEST_HOOKS
    if (const char* given = std::getenv("QUORVANE_TEST_SERVICE_ORIGIN"); given && *given) {
      std::string text(given);
      while (!text.empty() && text.back() == '/') text.pop_back();
      if (auto ws = websocket_form(text)) {
        o.service = o.media = text;
        o.websocket = *ws;
      } else {
        std::fprintf(stderr, "QUORVANE_TEST_SERVICE_ORIGIN is not an http(s) origin; using %s\n", o.service.c_str());
      }
    }
#endif
    return o;
  }();
  return o;
}

// Joins a name and its sources with single spaces: "worker-src" with 'self' and blob: gives
// "worker-src 'self' blob:". Keyword sources must arrive with their single quotes, since none are
// added here.
std::string directive(std::string_view name, std::initializer_list<std::string_view> sources) {
  std::string d(name);
  for (auto s : sources) {
    d += ' ';
    d += s;
  }
  return d;
}

std::string build_policy() {
  const std::string &service = service_origin(), &media = media_origin(), &ws = websocket_origin();
  // Fetch directives left out, such as frame-src, fall back to default-src. The directives
  // base-uri, form-action and frame-ancestors have no such fallback, so dropping one would lift
  // its restriction.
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
    // The separator goes only between directives, so the policy neither starts nor ends with one.
    if (!policy.empty()) policy += "; ";
    policy += d;
  }
  return policy;
}

}  // namespace

const std::string& service_origin() { return origins().service; }
const std::string& media_origin() { return origins().media; }
const std::string& websocket_origin() { return origins().websocket; }

const std::string& content_security_policy() {
  static const std::string policy = build_policy();
  return policy;
}

}  // namespace config
