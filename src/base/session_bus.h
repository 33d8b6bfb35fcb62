#pragma once
// The desktop's session bus, kept to this process.
//
// The web engine's processes inherit the program's environment, and each one that reaches the session
// bus publishes a media player of its own there (any page that plays or keeps an audio context running
// gets one), beside the program's own player. So at start, while this is the only thread, the program
// opens a handle on the bus's socket that no child inherits and writes into its environment an address
// that leads to the bus through that handle ("unix:path=/proc/self/fd/N"): everything in this process
// (the toolkit, the keyring, notifications, the tray, the media player, accessibility) reaches the bus
// as before, and the engine's processes find none. Every process started for the user (the browser, the
// desktop tools, the program started again) is given the desktop's own address back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"

namespace base::session_bus {

inline constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";

// The socket path of the bus that a client would reach with this environment: the path of a single
// "unix:path=" address (its escapes undone), or, when the variable is absent, "$XDG_RUNTIME_DIR/bus" as
// the bus libraries look for it. Nothing for any other address (an abstract socket, TCP, several
// addresses, an empty or broken one): such a bus cannot be kept to one process.
std::optional<std::string> socket_path(const paths::EnvLookup& env);

// The address written for this process once `fd` is open on the socket: the path through the
// descriptor, with the original address's other keys (the bus's guid) kept.
std::string private_address(std::string_view address, int fd);

// Does the above for this process. Must run before any other thread exists. When the bus cannot be kept
// to this process the environment is left as it is (the engine's processes then reach the bus too).
void keep_to_this_process();

// The variable as the program was started with it (nothing when it was absent), once it has been
// rewritten; nothing was rewritten when `rewritten` is false, and the process's own value stands.
struct Desktop {
  bool rewritten = false;
  std::optional<std::string> address;
};
Desktop desktop();

// "NAME=value" lines for a program started for the user: this process's environment with the desktop's
// session bus address in place of the one kept to this process.
std::vector<std::string> child_environment();

}  // namespace base::session_bus
