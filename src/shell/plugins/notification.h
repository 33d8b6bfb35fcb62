#pragma once
// A desktop notification through the session's notification server (org.freedesktop.Notifications),
// shown under the program's name and desktop entry.
#include <functional>
#include <optional>
#include <string>

namespace shell::plugins {

// Called once on the main thread: nothing when the server took the notification, else the error text.
using NotifyDone = std::function<void(std::optional<std::string> error)>;

// Sends the Notify call without waiting for it. Main thread.
void notify_desktop(const std::string& title, const std::string& body, NotifyDone done);

}  // namespace shell::plugins
