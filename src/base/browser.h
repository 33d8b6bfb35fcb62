#pragma once
// Hands a URL to the desktop's default handler for its scheme (for https, the user's browser).
#include <functional>
#include <optional>
#include <string>

namespace base {

// Called once on the main thread: nothing on success, else the error text.
using OpenDone = std::function<void(std::optional<std::string> error)>;

// GIO looks up the default handler and starts it from its desktop entry with the URL as one argument
// (never through a shell). Never blocks; callable from any thread.
void open_in_browser(const std::string& url, OpenDone done = {});

}  // namespace base
