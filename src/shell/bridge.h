#pragma once
// The page bridge: the object `window.__SHELL_INTERNALS__` that the shell injects into the main
// frame of the main web view at document start, and the message channel under it.
//
// The page sees:
//   invoke(command, args, options) -> promise of the command's JSON result; rejected with the
//                                     command's JSON error value (a text or a record)
//   listen(event, handler)         -> promise of an unlisten function; handler({event, id, payload})
//   convertFileSrc(path)           -> "asset://localhost/" + the percent-encoded path
//   windowLabel                    -> "main"
//   __emit(name, payloadJsonText)  -> used by the shell to hand an event to every page listener
//
// Underneath, invoke posts one JSON text {token, command, args} to a script-message handler with
// reply; the answer is one JSON text {ok, value}. The token is a random value of this process that
// only the injected script holds, so only the bridge of the main frame is heard.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "host/gate.h"
#include "host/invoke.h"

namespace shell {

// Installs the bridge on the main view (a view hook).
void install_bridge(WebKitWebView* view, WebKitUserContentManager* content);

// Routes one invocation: the gate, then the plug-in commands, then the program's own commands
// (the command handler); a name nobody knows is rejected with "Command <name> not found".
// Answers exactly once, on the main thread or later from a task. Call on the main thread.
void handle_invocation(Invocation inv, const gate::Caller& caller);

// The injected script for `token`.
std::string bridge_script(std::string_view token);

}  // namespace shell
