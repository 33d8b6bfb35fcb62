// The table of plug-in commands ("plugin|command") and the one place that runs them.
#include <map>
#include <string>

#include "host/host.h"
#include "shell/plugins/plugin.h"
#include "shell/plugins/plugins.h"

namespace shell::plugins {
namespace {

using Table = std::map<std::string, Handler, std::less<>>;

Table build_table() {
  const std::pair<std::string_view, Commands (*)()> plugins[] = {
      {"event", event_commands},           {"window", window_commands}, {"opener", opener_commands},
      {"notification", notification_commands}, {"os", os_commands},     {"process", process_commands},
      {"deep-link", deep_link_commands},
  };
  Table table;
  for (auto [plugin, commands] : plugins) {
    // The key joins both names, so "listen" of "event" is stored as "event|listen". Should a key
    // come up twice, emplace keeps the first handler.
    for (auto& [name, handler] : commands()) table.emplace(std::string(plugin) + "|" + std::string(name), handler);
  }
  return table;
}

// Built on the first call and constant from then on, so iterators into it stay valid.
const Table& table() {
  static const Table t = build_table();
  return t;
}

}  // namespace

// The result of emit is dropped, so callers do not learn whether the event was sent.
void emit_event(const std::string& event, const nlohmann::json& payload) {
  if (Host* h = host()) h->emit(event, payload);
}

void run(const gate::PluginCommand& command, Invocation& inv) {
  auto it = table().find(command.plugin + "|" + command.command);
  if (it == table().end()) {
    inv.resolver.reject("Command " + inv.command + " is not supported by this program");
    return;
  }
  Context c{command.command, inv};
  try {
    // The handler may return before it has answered. The catches below cover only what it throws
    // during this call; a callback that runs later must report failure through its own copy of the
    // resolver.
    it->second(c);
  } catch (const ArgError& e) {
    inv.resolver.reject(e.message);
  } catch (const std::exception& e) {
    inv.resolver.reject(std::string(e.what()));
  }
}

}  // namespace shell::plugins
