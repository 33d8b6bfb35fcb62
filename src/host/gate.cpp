#include "host/gate.h"

#include "config/app_config.h"
#include "config/grants.h"
#include "url/url.h"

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

// The URL as the web engine reads and writes it (scheme and host in lower case, the default port
// dropped, an empty path as "/"), with any credentials kept in front of the host so that they never
// pass for part of an allowed address.
std::optional<std::string> normalise(std::string_view text) {
  // The opener is handed the text as it stands: one with a blank, a control character or a backslash
  // is refused rather than read as the parser would clean it. A browser reads a backslash as "/", so
  // "https://a.com\@b.net/" is a.com to it, while other handlers of the link read b.net.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  auto u = url::parse(text);
  if (!u) return std::nullopt;
  std::string out = u->scheme + ":";
  if (u->host) {
    out += "//";
    if (u->userinfo) out += *u->userinfo + "@";
    out += *u->host;
    if (u->port != -1) out += ":" + std::to_string(u->port);
  }
  out += u->path.empty() ? "/" : u->path;
  if (u->query) out += "?" + *u->query;
  if (u->fragment) out += "#" + *u->fragment;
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
