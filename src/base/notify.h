#pragma once
// The freedesktop Notifications service on the session bus: the one sender of the program, shared by
// the page's notification plug-in and the service's inbox notifications. It asks the server once
// whether it reads markup in bodies and escapes every body for such a server, so that a body always
// shows as the text it is.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace desktop_notify {

inline constexpr const char* kService = "org.freedesktop.Notifications";
inline constexpr const char* kPath = "/org/freedesktop/Notifications";
inline constexpr const char* kInterface = "org.freedesktop.Notifications";

struct Notification {
  std::string app_name;
  std::uint32_t replaces_id = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::vector<std::pair<std::string, std::string>> actions;  // identifier, label
  std::vector<std::pair<std::string, std::string>> hints;    // text hints only
  std::int32_t expire_timeout = -1;                          // the server's default
};

// The id the server gave the notification, or the error text.
using Shown = std::variant<std::uint32_t, std::string>;

// Sends "Notify" without waiting; `done` runs once on the caller's thread-default main context.
void notify_async(GDBusConnection* bus, const Notification& n, std::function<void(Shown)> done);
// Sends "Notify" and waits for the answer (at most `timeout_ms`); only off the main thread.
Shown notify_sync(GDBusConnection* bus, const Notification& n, int timeout_ms);

// The body as sent: escaped when the server reads markup in it, else unchanged.
std::string body_for(const std::string& body, bool server_reads_markup);

}  // namespace desktop_notify
