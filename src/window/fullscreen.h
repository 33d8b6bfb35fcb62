#pragma once
// Fullscreen of a window, as the page asks for it.
#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace fullscreen {

// Posts the change to the main loop and answers at once (nothing: success; the change's own outcome
// is not reported). Entering a window that is already fullscreen changes nothing.
std::optional<std::string> window_set_fullscreen(GtkWindow* window, bool enter);

// Whether the window is fullscreen now (main thread).
bool is_fullscreen(GtkWindow* window);

}  // namespace fullscreen
