#pragma once
// Closing and quitting. Closing the main window only hides it; the program ends either at once
// (app_quit) or after a grace period in which the page can finish (quit).
#include <chrono>

namespace lifecycle {

// The grace period of `quit` before the process ends on its own.
inline constexpr std::chrono::milliseconds kQuitGrace{2500};

// Ends the event loop and the process with status 0.
void app_quit();

// Hides the main window, sends "quorvane://before-quit" to the page and ends the process with
// status 0 after the grace period; at once when the event cannot be sent.
void quit();

// A close request of the main window (the window manager's close) hides it instead of destroying it:
// the shell's close handler.
void on_close_request();

#ifdef QUORVANE_TEST_HOOKS
// Test builds only: the page can start `quit` (the tray's quit item) by posting to this message handler.
inline constexpr const char* kTestQuitMessage = "quorvaneTestQuit";
#endif

}  // namespace lifecycle
