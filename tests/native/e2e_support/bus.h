#pragma once
// Session-bus helpers of the tests: the stand-in services they put on the bus (a notification server,
// a status-area watcher) and names held on behalf of another program.
#include <gio/gio.h>

#include <optional>
#include <string>

namespace bus {

// Asks the bus for `name` without queueing behind another owner. Nothing when this connection owns
// it (now or already), else the reason.
std::optional<std::string> own_name(GDBusConnection* connection, const std::string& name);

// A connection of its own to the session bus (not the process's shared one), for a service that runs
// on a thread and main context of its own. Null with `error` set when there is no session bus.
GDBusConnection* new_session_connection(std::string& error);

}  // namespace bus
