#include "e2e_support/bus.h"

namespace bus {

std::optional<std::string> own_name(GDBusConnection* connection, const std::string& name) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    const char* remote = error ? g_dbus_error_get_remote_error(error) : nullptr;
    std::string text = std::string("bus error ") + (remote ? remote : "") + ": " + (error ? error->message : "unknown");
    g_clear_error(&error);
    return text;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result == 1 || result == 4) return std::nullopt;  // the primary owner, or already the owner
  return "the bus name " + name + " is taken by another program";
}

GDBusConnection* new_session_connection(std::string& error) {
  GError* e = nullptr;
  GDBusConnection* connection = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (address) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    g_free(address);
  }
  if (!connection) error = std::string("no session bus: ") + (e && e->message ? e->message : "unknown error");
  g_clear_error(&e);
  if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace bus
