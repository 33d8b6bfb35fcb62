#include "host/gate.h"

#include "base/text.h"

#include <glib.h>

#include "config/app_config.h"
#include "config/grants.h"

namespace shell::gate {

bool is_local_content(std::string_view url, bool loaded) {
  if (url == "about:blank") return !loaded;
  const std::string_view origin = config::kContentOrigin;
  if (!url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::optional<PluginCommand> split_plugin(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return PluginCommand{std::string(name), {}};
  return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

std::optional<std::string> check(const Caller& caller, std::string_view command) {
  if (caller.window != config::kGrantedWindow || !caller.main_frame ||
      !is_local_content(caller.page_url, caller.loaded)) {
    return acl_refusal(command);
  }
  auto plugin = split_plugin(command);
  if (!plugin) return std::nullopt;  // the program's own commands: the dispatcher decides
  if (!config::is_granted(plugin->plugin, plugin->command)) return acl_refusal(command);
  if (config::is_unregistered_plugin(plugin->plugin)) return "plugin " + plugin->plugin + " not found";
  return std::nullopt;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with back-tracking to the last "*".
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

std::optional<std::string> normalise(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string text(url);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string out = base::ascii_lower(g_uri_get_scheme(uri)) + ":";
  if (const char* host = g_uri_get_host(uri)) {
    out += "//";
    if (const char* user = g_uri_get_userinfo(uri)) {
      out += user;
      out += '@';
    }
    out += base::ascii_lower(host);
    int port = g_uri_get_port(uri);
    if (port != -1 && !(out.starts_with("https:") && port == 443) && !(out.starts_with("http:") && port == 80)) {
      out += ":" + std::to_string(port);
    }
  }
  const char* path = g_uri_get_path(uri);
  out += (path && *path) ? path : "/";
  if (const char* query = g_uri_get_query(uri)) {
    out += '?';
    out += query;
  }
  if (const char* fragment = g_uri_get_fragment(uri)) {
    out += '#';
    out += fragment;
  }
  g_uri_unref(uri);
  return out;
}

}  // namespace

bool opener_allows(std::string_view url) {
  auto normal = normalise(url);
  if (!normal) return false;
  for (const auto& pattern : config::opener_scope()) {
    if (glob_match(pattern, *normal)) return true;
  }
  return false;
}

std::string opener_refusal(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace shell::gate
