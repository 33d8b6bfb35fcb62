#pragma once
// What each plug-in file of the shell provides: its commands, by name within the plug-in.
#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/invoke.h"

namespace shell::plugins {

// One plug-in command being run: reads its arguments (ArgError on failure) and answers.
struct Context {
  std::string_view name;  // the command, without the plug-in
  Invocation& inv;
  template <class T>
  T arg(std::string_view key) const {
    return shell::arg<T>(inv.args, key, name);
  }
  void answer(nlohmann::json value = nullptr) { inv.resolver.resolve(std::move(value)); }
};

using Handler = std::function<void(Context&)>;
using Commands = std::vector<std::pair<std::string_view, Handler>>;

// The plug-ins, one per file.
Commands event_commands();
Commands window_commands();
Commands opener_commands();
Commands notification_commands();
Commands os_commands();
Commands process_commands();
Commands deep_link_commands();

// Sends an event to every page listener (nothing without a host).
void emit_event(const std::string& event, const nlohmann::json& payload);

}  // namespace shell::plugins
