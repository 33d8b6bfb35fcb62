#pragma once
// Shared pieces of the desktop end-to-end tests: invoking commands in the page, listening to events,
// and plain D-Bus calls from the test on the session's bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e_support/bus.h"
#include "e2e_support/e2e.h"

namespace desktop_e2e {

using json = nlohmann::json;

// Settles an invocation into {ok, value}.
inline std::string settle(const std::string& command, const json& args) {
  return "__SHELL_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() +
         ").then(v => ({ok: true, value: v}), e => ({ok: false, value: e}))";
}
inline json outcome(bool ok, json value) { return {{"ok", ok}, {"value", std::move(value)}}; }

// Records the payloads of `event` in window[name].
inline void record(e2e::App& app, const std::string& event, const std::string& name) {
  app.value("(async () => { window." + name + " = []; await __SHELL_INTERNALS__.listen(" + json(event).dump() +
            ", e => " + name + ".push(e.payload)); })()");
}

inline GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// A method call; the reply (null on an error, whose text goes to `error`).
inline GVariant* call(const std::string& dest, const std::string& path, const std::string& iface,
                      const std::string& method, GVariant* params, std::string* error = nullptr) {
  GError* e = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(session_bus(), dest.c_str(), path.c_str(), iface.c_str(),
                                                method.c_str(), params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
  if (!reply && error) *error = e ? e->message : "error";
  g_clear_error(&e);
  return reply;
}

// A property's value, printed ("" on an error).
inline std::string property(const std::string& dest, const std::string& path, const std::string& iface,
                            const std::string& name) {
  GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", iface.c_str(), name.c_str()));
  if (!reply) return "";
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  gchar* printed = g_variant_print(inner, FALSE);
  std::string out(printed);
  g_free(printed);
  g_variant_unref(inner);
  g_variant_unref(reply);
  return out;
}

// Owns a bus name from the test's own connection until destroyed.
class OwnedName {
 public:
  explicit OwnedName(const std::string& name) : name_(name), owned_(!bus::own_name(session_bus(), name)) {}
  ~OwnedName() {
    if (GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                           g_variant_new("(s)", name_.c_str())))
      g_variant_unref(r);
  }
  bool owned() const { return owned_; }

 private:
  std::string name_;
  bool owned_ = false;
};

}  // namespace desktop_e2e
