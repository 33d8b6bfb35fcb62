#pragma once
// The compiled-in grants of plug-in commands: which commands of the shell's plug-ins the page may
// call, from which window and content, and which URLs the opener may open.
//
// On the wire a plug-in command is named "plugin:" + plug-in + "|" + command
// ("plugin:window|set_size"). The program's own commands have no "plugin:" prefix and are not
// listed here.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct PluginGrant {
  std::string_view plugin;
  std::span<const std::string_view> commands;
};

// Every grant applies to this window only, and only while it shows the shell's own content.
inline constexpr std::string_view kGrantedWindow = "main";

// The allowed commands by plug-in (134 in all).
std::span<const PluginGrant> plugin_grants();

// Whether `command` of `plugin` is allowed.
bool is_granted(std::string_view plugin, std::string_view command);

// Plug-ins that are granted but not part of this program (their commands fail with
// "plugin <name> not found").
bool is_unregistered_plugin(std::string_view plugin);

// The opener's URL scope: patterns "https://" + host + "/*", where "*" matches any rest of the URL;
// the first host is the service origin's.
const std::vector<std::string>& opener_scope();

}  // namespace config
