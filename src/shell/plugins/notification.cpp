// The notification plug-in: notifications the page raises, shown by the desktop's notification server.
#include "shell/plugins/notification.h"

#include <gio/gio.h>

#include "base/json_read.h"
#include "config/identity.h"
#include "desktop_notify/notify.h"
#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

using json = nlohmann::json;

struct NotifyOptions {
  std::string title;
  std::optional<std::string> body;
};

void notify(Context& c) {
  auto options = c.arg<json>("options");
  NotifyOptions n;
  try {
    jsonread::Record r(options, "NotifyOptions", 2);
    n.title = r.field<std::string>("title");
    n.body = r.field<std::optional<std::string>>("body");
  } catch (const jsonread::Error& e) {
    // Rethrown as ArgError so that run() rejects the invocation with a text naming the argument
    // and the command.
    throw ArgError{invalid_args("options", c.name, e.reason)};
  }
  // The resolver is captured by copy because the context is a local of run() and may be gone when
  // the result arrives. An error text rejects the call; nothing resolves it with null.
  notify_desktop(n.title, n.body.value_or(""), [resolver = c.inv.resolver](std::optional<std::string> error) {
    if (error) resolver.reject(*error);
    else resolver.resolve(nullptr);
  });
}

}  // namespace

// Without a session bus, `done` is called before this function returns; otherwise the outcome
// comes through the callback given to notify_async. An empty `done` is allowed and the outcome is
// then dropped.
void notify_desktop(const std::string& title, const std::string& body, NotifyDone done) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    if (done) done(text);
    return;
  }
  desktop_notify::Notification n;
  n.app_name = config::kProductName;
  n.icon = config::kIdentifier;
  n.summary = title;
  n.body = body;
  n.hints = {{"desktop-entry", config::kIdentifier}};
  desktop_notify::notify_async(bus, n, [done = std::move(done)](desktop_notify::Shown shown) {
    if (!done) return;
    // A string in the result is the error text; the other outcome counts as shown.
    if (auto* text = std::get_if<std::string>(&shown)) done(*text);
    else done(std::nullopt);
  });
  // Releases only the reference that g_bus_get_sync handed out; the session connection itself is
  // shared within the process.
  g_object_unref(bus);
}

// Both names run the same handler, and the permission questions get fixed answers without asking
// the desktop.
Commands notification_commands() {
  return {
      {"notify", notify},
      {"show", notify},
      {"is_permission_granted", [](Context& c) { c.answer(true); }},
      {"request_permission", [](Context& c) { c.answer("granted"); }},
  };
}

}  // namespace shell::plugins
