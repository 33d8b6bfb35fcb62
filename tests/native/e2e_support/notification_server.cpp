#include "e2e_support/notification_server.h"

#include <gtest/gtest.h>

#include <future>

#include "e2e_support/bus.h"

namespace e2e {

NotificationServer::NotificationServer(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
  // Carries the result of the setup in serve. Once it is received, context_, loop_ and bus_ are
  // set and visible to this thread.
  std::promise<bool> owned;
  auto ready = owned.get_future();
  thread_ = std::thread([this, &owned] { serve(&owned); });
  if (ready.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !ready.get()) {
    ADD_FAILURE() << "the notification server could not take its bus name";
  }
}

NotificationServer::~NotificationServer() {
  // Quitting makes g_main_loop_run return in serve, which then releases the connection and the
  // loop. Without it the join below would wait forever.
  g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop_);
  thread_.join();
}

std::vector<NotificationServer::Shown> NotificationServer::shown() {
  std::lock_guard lock(m_);
  return shown_;
}

int NotificationServer::capability_requests() {
  std::lock_guard lock(m_);
  return capability_requests_;
}

// A null destination broadcasts the signal to whoever listens. `params` may be a floating variant,
// which the emit takes over. The flush sends it out before the caller goes on.
void NotificationServer::emit(const char* signal, GVariant* params) {
  g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                signal, params, nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

// Neither the id nor the action is checked against the recorded notifications.
void NotificationServer::invoke_action(std::uint32_t id, const std::string& action) {
  emit("ActionInvoked", g_variant_new("(us)", id, action.c_str()));
}

void NotificationServer::close(std::uint32_t id, std::uint32_t reason) {
  emit("NotificationClosed", g_variant_new("(uu)", id, reason));
}

// Runs on the service thread. Each path answers the invocation exactly once, since the caller
// waits for a reply.
void NotificationServer::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<NotificationServer*>(data);
  const std::string m(method);
  if (m == "GetCapabilities") {
    std::vector<const char*> caps;
    for (const auto& c : self->capabilities_) caps.push_back(c.c_str());
    {
      std::lock_guard lock(self->m_);
      ++self->capability_requests_;
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@as)", g_variant_new_strv(caps.data(), caps.size())));
    return;
  }
  if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
    return;
  }
  if (m != "Notify") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  Shown s;
  const char *app, *icon, *summary, *body;
  GVariantIter* actions;
  GVariant* hints;
  // "&s" lends pointers into `params`, so the texts are copied below. The action iterator and the
  // hints are the function's own and must be freed.
  g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &s.replaces_id, &icon, &summary, &body, &actions, &hints,
                &s.expire_timeout);
  s.app = app;
  s.icon = icon;
  s.summary = summary;
  s.body = body;
  const char* a = nullptr;
  while (g_variant_iter_next(actions, "&s", &a)) s.actions.emplace_back(a);
  g_variant_iter_free(actions);
  GVariantIter hint_iter;
  g_variant_iter_init(&hint_iter, hints);
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The key is borrowed, but each value is a new reference, released at the end of the turn.
  while (g_variant_iter_next(&hint_iter, "{&sv}", &key, &value)) {
    // Strings are stored bare, without the quotes that printing would add. Other types are stored
    // as GVariant text, so a boolean becomes "true".
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      s.hints[key] = g_variant_get_string(value, nullptr);
    } else {
      gchar* printed = g_variant_print(value, FALSE);
      s.hints[key] = printed;
      g_free(printed);
    }
    g_variant_unref(value);
  }
  g_variant_unref(hints);
  {
    // The id is given and the record stored under one lock, before the reply: a client that has
    // its id can count on shown() listing it.
    std::lock_guard lock(self->m_);
    s.id = self->next_id_++;
    self->shown_.push_back(s);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", s.id));
}

void NotificationServer::serve(std::promise<bool>* owned) {
  context_ = g_main_context_new();
  // Must come before the object is registered, because GDBus delivers method calls to the context
  // that is the thread's default at that moment.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  std::string error;
  bus_ = bus::new_session_connection(error);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
      "</method>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
      "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
      "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
      "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
      "</interface></node>",
      nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  bool ok = bus_ && g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node->interfaces[0],
                                                      &vtable, this, nullptr, nullptr) > 0;
  // The name is taken after the object is registered, so a client that sees the name finds the
  // object ready. own_name returns nothing on success, hence the negation.
  ok = ok && !bus::own_name(bus_, "org.freedesktop.Notifications");
  // Reported on failure too, so the constructor need not sit out its 10 s. The loop then runs in
  // either case and gives the destructor something to quit.
  owned->set_value(ok);
  g_main_loop_run(loop_);
  g_dbus_node_info_unref(node);
  if (bus_) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

}  // namespace e2e
