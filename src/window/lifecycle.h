#pragma once
// Closing and quitting. Closing the main window only hides it; the program ends either at once
// (app_quit) or after a grace period in which the page can finish (quit).
#include <gtk/gtk.h>

#include <chrono>

namespace lifecycle {

// The grace period of `quit` before the process ends on its own.
inline constexpr std::chrono::milliseconds kQuitGrace{2500};

// Ends the event loop and the process with status 0.
void app_quit();

// Hides the main window, sends "quorvane://before-quit" to the page and ends the process with
// status 0 after the grace period; at once when the event cannot be sent.
void quit();

// A close request (the window manager's close) hides the window instead of destroying it.
void hide_on_close(GtkWindow* window);

}  // namespace lifecycle

#ifdef QUORVANE_TEST_HOOKS
#include <webkit2/webkit2.h>
namespace lifecycle {
// Test builds only: the page can start `quit` (the tray's quit item) through
// window.webkit.messageHandlers.quorvaneTestQuit.postMessage(null). A view hook.
void install_test_quit(WebKitWebView* view, WebKitUserContentManager* content);
}  // namespace lifecycle
#endif
