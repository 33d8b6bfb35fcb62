#pragma once
// Fullscreen of the main window, as the page asks for it.
#include <optional>
#include <string>

namespace fullscreen {

// Posts the change to the main loop and answers at once (nothing: success; the change's own outcome
// is not reported); "no window" when there is no main window. Entering a window that is already
// fullscreen changes nothing.
std::optional<std::string> window_set_fullscreen(bool enter);

}  // namespace fullscreen
