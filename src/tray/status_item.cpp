// The tray on the desktop: a StatusNotifierItem exported on the application's session-bus connection
// (the process's shared one) and its menu served through libdbusmenu-glib, both on the main loop.
#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include "base/guard.h"
#include "base/log.h"
#include "host/host.h"
#include "icon/icon.h"
#include "tray/tray.h"
#include "window/lifecycle.h"

namespace tray {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib::tray";
constexpr const char* kItemPath = "/StatusNotifierItem";
// item_property also hands out this path as the Menu property, so the menu server has to be
// created at the same one.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this description before on_item_call or
// on_item_get runs. The type given for a property has to match the GVariant that item_property
// builds for it, so change the two together.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The menu items that set_now_playing changes; kept for the life of the process.
struct NowPlayingItems {
  // Borrowed pointers: the menu's root holds the references to both items.
  DbusmenuMenuitem* track = nullptr;
  DbusmenuMenuitem* toggle = nullptr;
};

struct Tray {
  DbusmenuServer* menu = nullptr;
  NowPlayingItems items;
  std::vector<std::uint8_t> icon;
  int icon_width = 0, icon_height = 0;
  Tooltip tooltip{kTitle, ""};
  // Null until export_item finds a session bus; then one reference is held here for the life of
  // the process.
  GDBusConnection* bus = nullptr;
  std::string name;  // the well-known name the item registers with, once owned
  bool watching = false;
  // Set after the menu is complete; set_now_playing tests it before it touches the items.
  bool built = false;
  bool unavailable_logged = false;
};
Tray& tray() {
  static Tray* t = new Tray();  // lives until the process ends
  return *t;
}

void log_unavailable(const std::string& why) {
  if (tray().unavailable_logged) return;
  tray().unavailable_logged = true;
  QLOG_WARN(kTarget, "tray icon not shown yet: " + why);
}

// Builds an array holding one picture. The bytes are copied into the variant, and the result is a
// floating reference that the caller passes on.
GVariant* pixmaps() {
  const Tray& t = tray();
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, t.icon.data(), t.icon.size(), 1);
  g_variant_builder_add(&b, "(ii@ay)", t.icon_width, t.icon_height, bytes);
  return g_variant_builder_end(&b);
}

// Gives a new floating value for each property declared in kIntrospection, and null for another
// name, which on_item_get turns into a D-Bus error.
GVariant* item_property(const std::string& n) {
  const Tray& t = tray();
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(kId);
  if (n == "Title") return g_variant_new_string(kTitle);
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  if (n == "IconThemePath" || n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" ||
      n == "AttentionMovieName")
    return g_variant_new_string("");
  if (n == "IconPixmap") return pixmaps();
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  if (n == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         t.tooltip.title.c_str(), t.tooltip.text.c_str());
  }
  // False tells the host that a primary click is to be sent as Activate instead of opening the
  // menu.
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

void on_item_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer) {
  // Activate is the icon's primary click; the other requests do nothing.
  if (g_strcmp0(method, "Activate") == 0) {
    // Activate carries no button state, so it is presented as a left-button release, the one event
    // handle_icon_event acts on.
    base::guard(kTarget, [] {
      handle_icon_event(IconEvent{IconEventKind::click, Button::left, ButtonState::up}, main_window());
    });
  }
  // Each call gets an empty reply, the ignored ones too; without one the caller would wait until
  // its timeout. This also gives up the invocation, so it must not be used afterwards.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_item_get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                      gpointer) {
  GVariant* v = base::guard(kTarget, static_cast<GVariant*>(nullptr), [&] { return item_property(name); });
  if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", name);
  return v;
}

void on_registered(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  // Either the reply or the error comes back set, and whichever it is has to be released here. The
  // reply's content isn't needed.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    base::guard(kTarget, [&] {
      log_unavailable(std::string("the status-area host refused the icon: ") + (error ? error->message : "unknown error"));
    });
    g_clear_error(&error);
  }
}

// A watcher appeared, or another program took its place: register (again) with it.
void on_watcher_appeared(GDBusConnection* bus, const char*, const char*, gpointer) {
  base::guard(kTarget, [&] {
    // The owned name is preferred; after on_name_lost it is empty and the item's object path is
    // sent instead.
    const std::string service = tray().name.empty() ? std::string(kItemPath) : tray().name;
    // Asynchronous, so a slow watcher doesn't hold up the main loop; the outcome arrives in
    // on_registered. A new watcher knows nothing of earlier registrations, which is why this runs
    // at each appearance.
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", service.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_registered, nullptr);
  });
}

// GLib also calls this at the start of a watch when the name has no owner. The watch goes on, so a
// host that starts later still gets the item through on_watcher_appeared.
void on_watcher_vanished(GDBusConnection*, const char*, gpointer) {
  base::guard(kTarget, [] { log_unavailable("no status-area host on the session bus"); });
}

void on_item_activated(DbusmenuMenuitem* item, guint, gpointer) {
  base::guard(kTarget, [&] { handle_menu_event(menu_id(dbusmenu_menuitem_get_id(item))); });
}

// Follows the watcher, once the item's name is settled: it registers by that name.
void watch_watcher() {
  Tray& t = tray();
  // Both name callbacks lead here and can run repeatedly; a second watch would register the item
  // twice.
  if (t.watching) return;
  t.watching = true;
  g_bus_watch_name_on_connection(t.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                 on_watcher_vanished, nullptr, nullptr);
}

void on_name_acquired(GDBusConnection*, const char* name, gpointer) {
  base::guard(kTarget, [&] {
    // Stored before the watch starts, because on_watcher_appeared reads it.
    tray().name = name;
    watch_watcher();
  });
}

// The name could not be had (or went with the bus): the item registers by its path.
void on_name_lost(GDBusConnection*, const char*, gpointer) {
  base::guard(kTarget, [] {
    tray().name.clear();
    watch_watcher();
  });
}

// Exports the item on the application's connection (made when it registered, so nothing here waits
// for the bus), claims its name in the background and then follows the watcher. Without a session
// bus the program runs without a tray icon.
void export_item() {
  Tray& t = tray();
  GApplication* app = g_application_get_default();
  t.bus = app ? g_application_get_dbus_connection(app) : nullptr;
  if (!t.bus) {
    log_unavailable("no session bus");
    return;
  }
  // The getter lends its connection; tray() keeps the pointer, so it takes a reference of its own.
  g_object_ref(t.bus);
  GError* error = nullptr;
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_item_call, on_item_get, nullptr, {}};
  // The object is exported before the name is claimed, so whoever sees the name can already read
  // the item.
  if (!g_dbus_connection_register_object(t.bus, kItemPath, node->interfaces[0], &vtable, nullptr, nullptr, &error)) {
    log_unavailable(std::string("the icon could not be exported: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return;
  }
  // The conventional name of an item, not queued behind another owner.
  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // If the name is taken, the request fails at once and on_name_lost falls back to the path
  // instead of waiting. Either callback starts the watch on the watcher, so registration does not
  // begin here.
  g_bus_own_name_on_connection(t.bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                               on_name_lost, nullptr, nullptr);
}

// The signal carries no text: hosts read the ToolTip property again, so the new tooltip has to be
// stored in tray() first.
void emit_new_tooltip() {
  Tray& t = tray();
  if (!t.bus) return;
  g_dbus_connection_emit_signal(t.bus, nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr, nullptr);
}

// The main window through the shell.
class HostWindow final : public Window {
 public:
  // The host has to exist here; main_window checks that before it hands the object out.
  std::optional<bool> is_visible() override { return shell::host()->main_window_visible(); }
  std::optional<bool> is_minimised() override { return shell::host()->main_window_minimised(); }
  void hide() override { shell::host()->hide_main(); }
  void show() override { show_main(); }
};

}  // namespace

Window* main_window() {
  static HostWindow window;
  shell::Host* h = shell::host();
  return h && h->has_main_window() ? &window : nullptr;
}

void show_main() {
  if (shell::Host* h = shell::host()) h->focus_main();
}

void handle_menu_event(std::string_view id) {
  // Transport ids are tried first and go out through the host as a command event. "media:track"
  // and an empty id match no branch.
  if (auto command = menu_command(id)) {
    if (shell::Host* h = shell::host()) h->emit(media::kCommandEvent, command->to_json());
  } else if (id == "window:show") {
    show_main();
  } else if (id == "app:quit") {
    lifecycle::quit();
  }
}

// Returns nothing on success and a short name of the failed part otherwise. A missing session bus
// is not a failure: export_item logs it and the build still counts as done. A call after success
// changes nothing.
std::optional<std::string> build() {
  Tray& t = tray();
  if (t.built) return std::nullopt;
  // The menu.
  DbusmenuMenuitem* root = dbusmenu_menuitem_new_with_id(0);
  if (!root) return std::string("tray menu");
  for (const auto& e : menu_entries()) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new_with_id(e.dbusmenu_id);
    if (!item) {
      g_object_unref(root);
      return std::string("tray menu");
    }
    if (e.id.empty()) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, menu_label(e.text).c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, e.enabled);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), nullptr);
    }
    dbusmenu_menuitem_child_append(root, item);
    if (e.id == "media:track") t.items.track = item;
    if (e.id == "media:toggle") t.items.toggle = item;
    g_object_unref(item);  // the root holds it
  }
  // The icon: a copy of the default window icon.
  const shell::IconPixels icon = shell::default_window_icon_pixels();
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < static_cast<std::size_t>(icon.width) * 4) {
    g_object_unref(root);
    // These pointed into the menu just released.
    t.items = {};
    return std::string("window icon");
  }
  t.icon_width = icon.width;
  t.icon_height = icon.height;
  t.icon = argb32_from_rgba(icon.rgba.data(), icon.width, icon.height, icon.rowstride);
  t.tooltip = Tooltip{kTitle, ""};

  // The menu is served before the item is exported, so the item's Menu property leads to something
  // a host can open.
  t.menu = dbusmenu_server_new(kMenuPath);
  dbusmenu_server_set_root(t.menu, root);
  // The server holds its own reference from here on.
  g_object_unref(root);
  t.built = true;
  export_item();
  return std::nullopt;
}

void set_now_playing(const std::optional<Track>& track, bool playing) {
  Tray& t = tray();
  if (!t.built) return;
  const NowPlayingView v = view_for(track, playing);
  // Hosts are signalled when the tooltip differs, so a repeated update of the same track doesn't
  // make them read it again.
  if (!(t.tooltip == v.tooltip)) {
    t.tooltip = v.tooltip;
    emit_new_tooltip();
  }
  // Both pointers are set once built is true, since the entry table contains both ids.
  dbusmenu_menuitem_property_set(t.items.track, DBUSMENU_MENUITEM_PROP_LABEL, v.track_label.c_str());
  dbusmenu_menuitem_property_set(t.items.toggle, DBUSMENU_MENUITEM_PROP_LABEL, v.toggle_label.c_str());
  dbusmenu_menuitem_property_set_bool(t.items.toggle, DBUSMENU_MENUITEM_PROP_ENABLED, v.toggle_enabled);
}

}  // namespace tray
