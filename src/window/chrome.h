#pragma once
// The main window's light or dark theme (its frame and the toolkit's own widgets).
#include <optional>
#include <string>

namespace chrome {

// Sets the theme of the main window; "no main window" when there is none. The change is posted to
// the main loop.
std::optional<std::string> apply(bool dark);

}  // namespace chrome
