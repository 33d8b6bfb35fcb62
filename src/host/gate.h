#pragma once
// The access gate of the bridge: who may invoke commands, which plug-in commands the page may call,
// and which URLs the opener may open. Pure functions over the compiled-in grants.
#include <optional>
#include <string>
#include <string_view>

namespace shell::gate {

// Where an invocation comes from.
struct Caller {
  std::string window;        // label of the calling window
  std::string page_url;      // URL of the document shown in the main frame
  bool main_frame = false;   // sent by the bridge of the main frame of the main web view
  bool loaded = false;       // the view has committed a load (about:blank no longer counts as ours)
};

// The shell's own content: the content origin, or "about:blank" before the first load.
bool is_local_content(std::string_view url, bool loaded);

// "Command " + name + " not allowed by ACL".
std::string acl_refusal(std::string_view command);

struct PluginCommand {
  std::string plugin;
  std::string command;
};
// "plugin:" + plug-in + "|" + command; nothing for any other name (the program's own commands).
std::optional<PluginCommand> split_plugin(std::string_view name);

// Decides whether an invocation may run. Nothing: it may; otherwise the refusal text. Every command
// needs the main window's main frame showing local content; a plug-in command must also be granted
// ("Command … not allowed by ACL") and its plug-in part of the program ("plugin … not found").
std::optional<std::string> check(const Caller& caller, std::string_view command);

// Whether the opener may open `url`: it must match one of the opener scope's patterns after
// normalisation (lower-case scheme and host, default port dropped, empty path "/").
bool opener_allows(std::string_view url);
// "Not allowed to open url " + url.
std::string opener_refusal(std::string_view url);

// Glob match where "*" stands for any run of characters (including none); nothing else is special.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell::gate
