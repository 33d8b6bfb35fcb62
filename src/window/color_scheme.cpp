#include "window/color_scheme.h"

#include <gio/gio.h>

#include <atomic>

#include "base/guard.h"
#include "host/host.h"

namespace color_scheme {
namespace {

constexpr const char* kGuardTarget = "quorvane_desktop_lib::color_scheme";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

std::atomic<Scheme> g_scheme{Scheme::none};

// Takes the portal's value (a "u" inside any depth of variants; older portals wrap it twice) and tells
// the page when the scheme changed.
void adopt(GVariant* value) {
  GVariant* v = g_variant_ref(value);
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  const Scheme scheme = g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? from_portal(g_variant_get_uint32(v)) : Scheme::none;
  g_variant_unref(v);
  if (g_scheme.exchange(scheme) == scheme) return;
  if (shell::Host* host = shell::host()) host->emit(kEvent, to_json(scheme));
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) base::guard(kGuardTarget, [&] { adopt(value); });
  g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  const bool read_one = GPOINTER_TO_INT(data) != 0;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // A portal older than ReadOne answers Read; no portal at all leaves no preference.
    const bool unknown_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_clear_error(&error);
    if (read_one && unknown_method) {
      g_dbus_connection_call(G_DBUS_CONNECTION(source), kPortal, kPath, kInterface, "Read",
                             g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                             5000, nullptr, on_read, GINT_TO_POINTER(0));
    }
    return;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  base::guard(kGuardTarget, [&] { adopt(value); });
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // no session bus: no preference
  // Subscribed first, so a change made while the value is read is not missed. The connection and the
  // subscription live as long as the process.
  g_dbus_connection_signal_subscribe(bus, kPortal, kInterface, "SettingChanged", kPath, kNamespace,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortal, kPath, kInterface, "ReadOne", g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_read, GINT_TO_POINTER(1));
}

}  // namespace

Scheme from_portal(std::uint32_t value) {
  switch (value) {
    case 1: return Scheme::dark;
    case 2: return Scheme::light;
    default: return Scheme::none;
  }
}

nlohmann::json to_json(Scheme scheme) {
  switch (scheme) {
    case Scheme::dark: return {{"scheme", "dark"}};
    case Scheme::light: return {{"scheme", "light"}};
    case Scheme::none: break;
  }
  return {{"scheme", "default"}};
}

Scheme current() { return g_scheme.load(); }

void watch() { g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr); }

}  // namespace color_scheme
