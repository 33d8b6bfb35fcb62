/*
 * Connects tests to the session bus, claims names there and records signals as short texts.
 * new_session_connection opens a private connection, which SignalLog uses for its subscription and
 * own_name can use to claim a name. SignalLog also has a private main context: signals wait there
 * until take() runs it on the caller's thread, so received_ needs no lock.
 */
#include "e2e_support/bus.h"

#include <utility>

namespace bus {

// Returns nothing on success and an error text otherwise. With the do-not-queue flag a taken name
// is refused at once instead of being handed over later.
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

// Returns null and fills error on failure; otherwise error is left untouched and the caller owns
// the connection.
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
  // Losing the bus must not end the test process.
  if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

SignalLog::SignalLog(const std::string& sender, const std::string& path) : context_(g_main_context_new()) {
  std::string error;
  // Signals are delivered to the context that is the thread default at the time of subscribing, so
  // it is pushed only for the setup.
  g_main_context_push_thread_default(context_);
  bus_ = new_session_connection(error);
  if (bus_) {
    subscription_ = g_dbus_connection_signal_subscribe(bus_, sender.empty() ? nullptr : sender.c_str(), nullptr, nullptr, path.c_str(), nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  }
  g_main_context_pop_thread_default(context_);
  // The subscription reaches the bus before anything the test does next.
  if (bus_) {
    // The bus handles one connection's messages in order, so a reply to this call means the
    // subscription has been processed.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
}

SignalLog::~SignalLog() {
  if (bus_) {
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  // Runs what is still queued while this object exists, since the callbacks carry a pointer to it.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_unref(context_);
}

// A single 64-bit number is appended, as in "Seeked 5000"; a property change lists the changed
// names without their values.
void SignalLog::on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                          GVariant* params, gpointer data) {
  std::string entry = signal;
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(x)"))) {
    gint64 position = 0;
    g_variant_get(params, "(x)", &position);
    entry += " " + std::to_string(position);
  } else if (g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
    GVariantIter* changed = nullptr;
    const char* name = nullptr;
    GVariant* value = nullptr;
    g_variant_get(params, "(&sa{sv}as)", nullptr, &changed, nullptr);
    while (g_variant_iter_next(changed, "{&sv}", &name, &value)) {
      entry += std::string(" ") + name;
      g_variant_unref(value);
    }
    g_variant_iter_free(changed);
  }
  static_cast<SignalLog*>(data)->received_.push_back(entry);
}

// Handles the signals that have arrived so far without waiting for more, then hands over the list
// and leaves it empty.
std::vector<std::string> SignalLog::take() {
  while (g_main_context_iteration(context_, FALSE)) {
  }
  return std::exchange(received_, {});
}

}  // namespace bus
