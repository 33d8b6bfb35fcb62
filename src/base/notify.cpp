#include "base/notify.h"

namespace desktop_notify {
namespace {

GVariant* parameters(const Notification& n) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& [id, label] : n.actions) {
    g_variant_builder_add(&actions, "s", id.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [key, value] : n.hints) g_variant_builder_add(&hints, "{sv}", key.c_str(), g_variant_new_string(value.c_str()));
  return g_variant_new("(susssasa{sv}i)", n.app_name.c_str(), n.replaces_id, n.icon.c_str(), n.summary.c_str(),
                       n.body.c_str(), &actions, &hints, n.expire_timeout);
}

Shown shown_from(GVariant* reply, GError* error) {
  if (!reply) {
    std::string text = error && error->message ? error->message : "the notification service did not answer";
    if (error) g_error_free(error);
    return text;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<std::function<void(Shown)>*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  (*done)(shown_from(reply, error));
  delete done;
}

}  // namespace

void notify_async(GDBusConnection* bus, const Notification& n, std::function<void(Shown)> done) {
  g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify", parameters(n), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_notified,
                         new std::function<void(Shown)>(std::move(done)));
}

Shown notify_sync(GDBusConnection* bus, const Notification& n, int timeout_ms) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, "Notify", parameters(n),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr,
                                                &error);
  return shown_from(reply, error);
}

std::optional<std::vector<std::string>> capabilities_sync(GDBusConnection* bus, int timeout_ms) {
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr,
                                                nullptr);
  if (!reply) return std::nullopt;
  std::vector<std::string> out;
  GVariantIter* iter = nullptr;
  const char* cap = nullptr;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &cap)) out.emplace_back(cap);
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return out;
}

}  // namespace desktop_notify
