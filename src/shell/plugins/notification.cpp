// The notification plug-in: notifications the page raises, shown by the desktop's notification server.
#include "shell/plugins/notification.h"

#include <gio/gio.h>

#include "base/json_read.h"
#include "config/identity.h"
#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

using json = nlohmann::json;

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<NotifyDone*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  std::optional<std::string> failure;
  if (reply) {
    g_variant_unref(reply);
  } else {
    failure = error ? error->message : "the notification could not be shown";
    g_clear_error(&error);
  }
  if (*done) (*done)(std::move(failure));
  delete done;
}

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
    throw ArgError{invalid_args("options", c.name, e.reason)};
  }
  notify_desktop(n.title, n.body.value_or(""), [resolver = c.inv.resolver](std::optional<std::string> error) {
    if (error) resolver.reject(*error);
    else resolver.resolve(nullptr);
  });
}

}  // namespace

void notify_desktop(const std::string& title, const std::string& body, NotifyDone done) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    if (done) done(text);
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(config::kIdentifier));
  GVariant* params = g_variant_new("(susssasa{sv}i)", config::kProductName, 0u, config::kIdentifier, title.c_str(),
                                   body.c_str(), nullptr, &hints, -1);
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_notified, new NotifyDone(std::move(done)));
  g_object_unref(bus);
}

Commands notification_commands() {
  return {
      {"notify", notify},
      {"show", notify},
      {"is_permission_granted", [](Context& c) { c.answer(true); }},
      {"request_permission", [](Context& c) { c.answer("granted"); }},
  };
}

}  // namespace shell::plugins
