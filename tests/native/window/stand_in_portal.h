/*
 * Serves one integer setting over D-Bus from a worker thread. The constructor starts that thread
 * and blocks until the object is exported and the name requested, or throws the set-up error.
 * Calls are then answered by the thread's main loop, while set() stores a new number and emits the
 * signal from the caller's thread on the same connection. The destructor stops the loop and joins,
 * and closing the connection gives the bus name up.
 */
#pragma once
// A stand-in for the desktop portal's settings interface on the session bus: answers the colour scheme
// ("org.freedesktop.appearance" "color-scheme") and announces changes of it. Runs on a thread of its
// own with a connection of its own, so the test thread may block meanwhile.
#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_portal {

class StandInPortal {
 public:
  // `read_one`: the current interface (ReadOne and Read); false: an older portal with Read alone,
  // which wraps the value in one more variant.
  StandInPortal(std::uint32_t scheme, bool read_one = true) : scheme_(scheme), read_one_(read_one) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(m_);
    // The predicate covers a notification sent before this wait began. Once it holds, bus_ and
    // loop_ are visible here too, as serve() writes them before it takes the lock.
    cv_.wait(lock, [this] { return ready_; });
    if (!error_.empty()) {
      lock.unlock();
      // A throwing constructor gets no destructor call, and destroying a thread that is still
      // joinable would terminate the program.
      thread_.join();  // the loop never ran
      throw std::runtime_error(error_);
    }
  }
  ~StandInPortal() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }

  // Changes the scheme and announces it as the portal does.
  void set(std::uint32_t scheme) {
    {
      // Stored before the signal goes out, so a client that reads again on hearing it gets the new
      // number.
      std::lock_guard lock(m_);
      scheme_ = scheme;
    }
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                  "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(scheme)),
                                  nullptr);
    // Emitting only queues the message; this blocks until it has been written out.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInPortal*>(data);
    const gchar *ns = nullptr, *key = nullptr;
    // "&s" borrows the strings from `parameters`, so neither is freed.
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    if (g_strcmp0(ns, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "Requested setting not found");
      return;
    }
    std::uint32_t scheme;
    {
      std::lock_guard lock(self->m_);
      scheme = self->scheme_;
    }
    GVariant* value = g_variant_new_uint32(scheme);
    // With scheme 2, ReadOne answers (<uint32 2>) and Read answers (<<uint32 2>>), whichever
    // interface was chosen.
    if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);  // the older form
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default at registration, so this
    // must come before the object is registered; otherwise loop_ would never dispatch on_call.
    g_main_context_push_thread_default(context);
    std::string error;
    GError* e = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (address) {
      bus_ = g_dbus_connection_new_for_address_sync(
          address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &e);
      g_free(address);
    }
    if (bus_) {
      // Without ReadOne in the description, GDBus itself rejects that call as unknown and on_call
      // never sees it.
      const std::string xml = std::string(R"(<node><interface name="org.freedesktop.portal.Settings">)") +
                              (read_one_ ? R"(<method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>)" : "") +
                              R"(<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>)"
                              R"(<signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>)"
                              R"(</interface></node>)";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, this,
                                        nullptr, &e);
      g_dbus_node_info_unref(info);
      // Requested after the object is registered, so a client that finds the name also finds the
      // object. Calls arriving before the loop runs wait in the context.
      GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
      if (reply) g_variant_unref(reply);
    }
    if (e) {
      error = e->message;
      g_clear_error(&e);
    }
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(m_);
      // Set together with ready_ under the lock, so the constructor never sees one without the
      // other.
      error_ = error;
      ready_ = true;
    }
    cv_.notify_all();
    if (error.empty()) g_main_loop_run(loop_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Guards scheme_, ready_ and error_.
  std::mutex m_;
  std::condition_variable cv_;
  bool ready_ = false;
  std::string error_;
  std::uint32_t scheme_;
  bool read_one_;
  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace testing_portal
