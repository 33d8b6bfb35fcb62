#pragma once
// The program's one account session and its wiring to the desktop: the service origin, the shared HTTP
// client, the Secret Service / file vault, the desktop's browser, the main window.
#include <functional>
#include <string>

#include "auth/session.h"

namespace auth {

// Builds the process-wide session; called once at start, before the window exists.
void install();
// The process-wide session (install() must have run).
AuthState& state();

// Starts the session restore on the run time: computes the start-up status for the first auth_status.
void start_session_restore();

// Handles a sign-in callback link ("quorvane://auth/callback?…"): completes the waiting browser
// sign-in and, when it delivered something, calls `focus_main` to bring the main window forward. Call
// from a worker thread (it may wait for the pending sign-in's lock).
void handle_sign_in_callback(std::string link, std::function<void()> focus_main);

// Opens a URL with the desktop's default handler (no shell involved), on the main loop; waits for the
// launch from a worker thread.
bool open_in_browser(const std::string& url);

}  // namespace auth
