#pragma once
// Test builds only: a control channel for end-to-end tests. When QUORVANE_TEST_CONTROL names a path
// (for development runs a fresh one under $XDG_RUNTIME_DIR), the app creates a Unix socket there with
// mode 0600 and listens on it; each line received is a JavaScript expression evaluated in the main
// web view (a promise is awaited), answered with one line of JSON:
// {"ok":true,"value":...} or {"ok":false,"error":"..."}. The line ":snapshot PATH" instead writes what
// the web view shows to PATH as a PNG image and answers the path.
// An existing file at the path is never removed: the channel then stays closed.
#include <webkit2/webkit2.h>

#include <string>

namespace shell {
#ifdef QUORVANE_TEST_HOOKS
void start_test_control(WebKitWebView* view);
// The listening socket at `path`, or null with the reason in `error`.
GSocketService* listen_on_control_socket(const std::string& path, std::string& error);
#endif
}  // namespace shell
