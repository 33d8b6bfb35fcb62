/*
 * Sends desktop notifications over D-Bus, either asynchronously or by blocking calls. Both ways
 * first need to know whether the server reads markup, since that decides how parameters() prepares
 * the body. The answer is cached under a mutex, so later sends go straight to "Notify". An
 * asynchronous send carries its state in a Pending object, whose ownership passes through GDBus to
 * on_capabilities() and then on_notified(). Both ways end in shown_from(), which turns the reply
 * or error into the result.
 */
#include "base/notify.h"

#include <memory>
#include <mutex>

#include "base/guard.h"
#include "base/text.h"

namespace desktop_notify {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib::notify";
constexpr int kAsyncTimeoutMs = 10000;

// Whether the session's server reads markup in bodies: asked once, then kept for the process.
std::mutex markup_m;
// Empty means no answer yet, which is different from a known false.
std::optional<bool> markup_known;

std::optional<bool> known_markup() {
  std::lock_guard lock(markup_m);
  return markup_known;
}

// Records the answer to "GetCapabilities"; nothing when there was none (asked again next time).
std::optional<bool> take_capabilities(GVariant* reply) {
  // A failed call leaves the cache empty, so the next send asks again.
  if (!reply) return std::nullopt;
  bool markup = false;
  GVariantIter* iter = nullptr;
  const char* cap = nullptr;
  // This allocates the iterator, which must be freed. The loop's "&s" strings are borrowed from
  // the reply, so the reply is released only after the loop.
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &cap)) markup = markup || g_strcmp0(cap, "body-markup") == 0;
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  std::lock_guard lock(markup_m);
  markup_known = markup;
  return markup;
}

// The returned value is a floating reference, which the D-Bus call it is passed to takes over.
GVariant* parameters(const Notification& n, bool reads_markup) {
  const std::string body = body_for(n.body, reads_markup);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The protocol wants one flat list with identifiers and labels alternating: the pairs (a, A) and
  // (b, B) are sent as a, A, b, B.
  for (const auto& [id, label] : n.actions) {
    g_variant_builder_add(&actions, "s", id.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [key, value] : n.hints) g_variant_builder_add(&hints, "{sv}", key.c_str(), g_variant_new_string(value.c_str()));
  // g_variant_new() consumes the contents of both builders, so they need no clearing here.
  return g_variant_new("(susssasa{sv}i)", n.app_name.c_str(), n.replaces_id, n.icon.c_str(), n.summary.c_str(),
                       body.c_str(), &actions, &hints, n.expire_timeout);
}

// Takes ownership of both arguments and releases whichever is set; a null reply means failure.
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

// One asynchronous send: the capabilities when not known yet, then "Notify".
struct Pending {
  // Holds its own reference, so the connection outlives the wait for an answer whatever the caller
  // does with theirs.
  GDBusConnection* bus;
  Notification n;
  std::function<void(Shown)> done;
  Pending(GDBusConnection* b, Notification note, std::function<void(Shown)> d)
      : bus(G_DBUS_CONNECTION(g_object_ref(b))), n(std::move(note)), done(std::move(d)) {}
  ~Pending() { g_object_unref(bus); }
};

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));  // released whatever `done` does
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  Shown shown = shown_from(reply, error);
  // An empty callback is allowed, and an exception from it must not unwind into GLib.
  base::guard(kTarget, [&] {
    if (pending->done) pending->done(std::move(shown));
  });
}

void send_now(std::unique_ptr<Pending> pending, bool reads_markup) {
  GVariant* params = parameters(pending->n, reads_markup);
  // The pointer is read out first because release() empties pending, and the order in which call
  // arguments are evaluated is not fixed. The Pending itself stays alive until on_notified() runs.
  GDBusConnection* bus = pending->bus;
  g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kAsyncTimeoutMs, nullptr, on_notified, pending.release());
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // Without an answer the body goes out unescaped, as for a server that reads no markup.
  const bool markup = take_capabilities(reply).value_or(false);
  base::guard(kTarget, [&] { send_now(std::move(pending), markup); });
}

}  // namespace

std::string body_for(const std::string& body, bool server_reads_markup) {
  return server_reads_markup ? base::escape_markup(body) : body;
}

void notify_async(GDBusConnection* bus, const Notification& n, std::function<void(Shown)> done) {
  auto pending = std::make_unique<Pending>(bus, n, std::move(done));
  // With a cached answer the capabilities round trip is skipped; otherwise on_capabilities()
  // continues the send.
  if (auto markup = known_markup()) {
    send_now(std::move(pending), *markup);
    return;
  }
  g_dbus_connection_call(bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, kAsyncTimeoutMs, nullptr, on_capabilities, pending.release());
}

Shown notify_sync(GDBusConnection* bus, const Notification& n, int timeout_ms) {
  auto markup = known_markup();
  if (!markup) {
    // The call's error is not collected: a null reply is enough for take_capabilities(), and the
    // notification is still sent.
    markup = take_capabilities(g_dbus_connection_call_sync(bus, kService, kPath, kInterface, "GetCapabilities",
                                                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                           timeout_ms, nullptr, nullptr));
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, "Notify",
                                                parameters(n, markup.value_or(false)), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
  return shown_from(reply, error);
}

}  // namespace desktop_notify
