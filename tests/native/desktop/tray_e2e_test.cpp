// The tray on a private session bus: a StatusNotifierWatcher stand-in (this test's own GDBus peer)
// receives the registration, reads the item and drives its dbusmenu menu.
#include <future>
#include <mutex>
#include <thread>

#include "e2e_support/bus.h"
#include "desktop/support.h"

namespace {

using namespace desktop_e2e;
using namespace std::chrono_literals;

// "org.kde.StatusNotifierWatcher" on its own connection and thread; records every registration.
class Watcher {
 public:
  // The promise is a local that the new thread fills in through a pointer. Waiting on its future
  // holds the constructor until serve has set up the name and the object, so a test can start the
  // program right after ok() is true. ok_ stays false when the setup fails or takes more than 10
  // seconds.
  Watcher() {
    std::promise<bool> owned;
    auto ready = owned.get_future();
    thread_ = std::thread([this, &owned] { serve(&owned); });
    ok_ = ready.wait_for(10s) == std::future_status::ready && ready.get();
  }
  // The quit is queued on the watcher's own context and so runs inside its loop. Should the loop
  // not have started yet, the request waits there, whereas a direct g_main_loop_quit before
  // g_main_loop_run would be lost.
  ~Watcher() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    // serve uses this object until it returns, so the join has to come before the members go.
    // Destroying a std::thread that is still joinable would end the process.
    thread_.join();
  }
  bool ok() const { return ok_; }
  // Returns a copy under the lock, because on_call appends from the watcher's thread while the
  // test polls.
  std::vector<std::string> registered() {
    std::lock_guard lock(m_);
    return registered_;
  }

 private:
  // Runs on the watcher's thread. Each registration is kept, duplicates too, so comparing the list
  // with a single name also proves that the item registered exactly once.
  static void on_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Watcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const char* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      // The string is borrowed from params; push_back makes the copy that outlives the call.
      std::lock_guard lock(self->m_);
      self->registered_.push_back(service);
    }
    // A null value sends an empty reply. RegisterStatusNotifierHost gets the same answer but
    // leaves no record.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  // Tells the program that a host is there to show items. The last return serves
  // RegisteredStatusNotifierItems, the one other property in the XML, with an empty list.
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                          gpointer) {
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  void serve(std::promise<bool>* owned) {
    context_ = g_main_context_new();
    // GDBus delivers an object's calls in the context that was the thread default when the object
    // was registered, so this push has to come before the registration below.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    std::string error;
    // A connection of its own, apart from the shared session_bus(), lets the watcher leave the bus
    // by closing it.
    GDBusConnection* bus = bus::new_session_connection(error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
        "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<property name='ProtocolVersion' type='i' access='read'/>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
    // The object is registered before the name is claimed, so a program that sees the name appear
    // finds the object already there. Without a bus the chain stops at the first operand.
    bool ok = bus && g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                       this, nullptr, nullptr) > 0;
    // own_name returns an error text, or nothing on success, hence the negation.
    ok = ok && !bus::own_name(bus, "org.kde.StatusNotifierWatcher");
    owned->set_value(ok);
    // The loop runs even when the setup failed, so the destructor can stop the thread in the same
    // way in both cases.
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(node);
    if (bus) {
      // Closing the connection makes the bus release the name, which lets a later Watcher take it.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  // serve sets the context and the loop on its thread before it fulfils the promise; the
  // destructor reads them on the test's thread after that wait.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ok_ = false;
  std::mutex m_;
  std::vector<std::string> registered_;
};

// Built from the process id and a fixed suffix: process 4242 gives
// org.kde.StatusNotifierItem-4242-1.
std::string item_name(const e2e::App& app) { return "org.kde.StatusNotifierItem-" + std::to_string(app.pid()) + "-1"; }

// The value comes back in GVariant text form, so strings carry single quotes ('Active') and
// booleans do not (false). A failed call gives an empty text, which matches none of the expected
// values.
std::string item_property(const e2e::App& app, const std::string& name) {
  return property(item_name(app), "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
}

// The menu as "label|enabled|type" lines, from the item's dbusmenu layout.
std::vector<std::string> menu(const e2e::App& app) {
  // An empty list of property names asks dbusmenu for all properties; parent 0 is the root of the
  // menu and depth -1 means no limit.
  const char* none[] = {nullptr};
  GVariant* reply = call(item_name(app), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, none));
  std::vector<std::string> out;
  if (!reply) return out;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  GVariantIter* children = nullptr;
  gint32 id = 0;
  GVariant* props = nullptr;
  g_variant_get(root, "(i@a{sv}av)", &id, &props, &children);
  GVariant* child = nullptr;
  // Each child is boxed in a variant; the "v" format unboxes it and hands over a reference,
  // released at the end of the turn.
  while (g_variant_iter_next(children, "v", &child)) {
    gint32 cid = 0;
    GVariant* cprops = nullptr;
    GVariantIter* grand = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &cid, &cprops, &grand);
    // dbusmenu leaves out properties that have their default value, and a failed lookup leaves the
    // variable as it is. These initial values are those defaults, so a separator without a label
    // reads "2||on|separator".
    const char* label = "";
    const char* type = "standard";
    gboolean enabled = TRUE;
    g_variant_lookup(cprops, "label", "&s", &label);
    g_variant_lookup(cprops, "type", "&s", &type);
    g_variant_lookup(cprops, "enabled", "b", &enabled);
    // label and type may point into cprops, so the line is built before cprops is released.
    out.push_back(std::to_string(cid) + "|" + label + "|" + (enabled ? "on" : "off") + "|" + type);
    g_variant_iter_free(grand);
    g_variant_unref(cprops);
    g_variant_unref(child);
  }
  g_variant_iter_free(children);
  g_variant_unref(props);
  g_variant_unref(root);
  g_variant_unref(reply);
  return out;
}

// Sends the event a tray host would send for a click on the entry with this id. The reply is
// dropped; callers check the effect on the page or the window.
void click(const e2e::App& app, int id) {
  GVariant* r = call(item_name(app), "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_string(""), 0u));
  if (r) g_variant_unref(r);
}

void activate(const e2e::App& app) {
  GVariant* r = call(item_name(app), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                     g_variant_new("(ii)", 0, 0));
  if (r) g_variant_unref(r);
}

// settle wraps the answer as {ok, value}, so the flag sits under "value"; anything but a JSON true
// counts as not visible.
bool visible(e2e::App& app) { return app.value(settle("plugin:window|is_visible", json::object()))["value"] == true; }

// Ids start at 1 and separators use one up too, so an entry's index here is its id minus one, and
// the ids passed to click are these numbers.
const std::vector<std::string> kAtStart = {"1|Nothing playing|off|standard", "2||on|separator",
                                           "3|Play|off|standard",            "4|Next|on|standard",
                                           "5|Previous|on|standard",         "6||on|separator",
                                           "7|Open Quorvane|on|standard",    "8|Quit Quorvane|on|standard"};

TEST(TrayE2e, RegistersAndShowsItsItemAndMenu) {
  Watcher watcher;
  ASSERT_TRUE(watcher.ok());
  e2e::App app;
  ASSERT_TRUE(e2e::eventually([&] { return watcher.registered() == std::vector<std::string>{item_name(app)}; }));
  EXPECT_EQ(item_property(app, "Id"), "'quorvane-tray'");
  EXPECT_EQ(item_property(app, "Title"), "'Quorvane'");
  EXPECT_EQ(item_property(app, "Status"), "'Active'");
  EXPECT_EQ(item_property(app, "ItemIsMenu"), "false");
  // The four parts are the icon name, the icon images, the title and the text.
  EXPECT_EQ(item_property(app, "ToolTip"), "('', [], 'Quorvane', '')");
  // The icon: the window icon as one 32 x 32 ARGB32 image.
  GVariant* reply = call(item_name(app), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"));
  ASSERT_TRUE(reply);
  GVariant* icons = nullptr;
  g_variant_get(reply, "(v)", &icons);
  ASSERT_EQ(g_variant_n_children(icons), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(icons, 0, "(ii@ay)", &w, &h, &bytes);
  gsize n = 0;
  auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  ASSERT_EQ(n, 4096u);
  // Row 16, column 16 at 4 bytes a pixel is (512 + 16) * 4 = byte 2112 of the 4096. Alpha comes
  // first in ARGB32, so 0xFF leads the expected bytes.
  const gsize centre = (16 * 32 + 16) * 4;  // an opaque pixel of the icon: rgba(60, 22, 126, 255)
  EXPECT_EQ(std::vector<int>(data + centre, data + centre + 4), (std::vector<int>{0xFF, 60, 22, 126}));
  EXPECT_EQ(data[0], 0);  // a transparent corner
  // data points into bytes, so the references are dropped only after the last pixel is read.
  g_variant_unref(bytes);
  g_variant_unref(icons);
  g_variant_unref(reply);

  EXPECT_EQ(menu(app), kAtStart);
  const json track = {{"title", "My_Song"}, {"artist", "A & <B>"}, {"album", nullptr}, {"artworkUrl", nullptr},
                      {"isPlaying", true}, {"positionMs", 0}, {"durationMs", 1000}};
  EXPECT_EQ(app.value(settle("media_update", {{"playing", track}})), outcome(true, nullptr));
  auto playing = kAtStart;
  // The menu text has its underscore doubled and its markup left alone; the tooltip below does the
  // reverse. The track line stays disabled, while the toggle becomes "Pause" and enabled.
  playing[0] = "1|My__Song \u2014 A & <B>|off|standard";
  playing[2] = "3|Pause|on|standard";
  EXPECT_TRUE(e2e::eventually([&] { return menu(app) == playing; })) << ::testing::PrintToString(menu(app));
  EXPECT_EQ(item_property(app, "ToolTip"), "('', [], 'Quorvane', 'My_Song \u2014 A &amp; &lt;B&gt;')");
  // A bad report leaves the tray as it was.
  app.value(settle("media_update", {{"playing", json{{"title", "x"}}}}));
  EXPECT_EQ(menu(app), playing);
  EXPECT_EQ(app.value(settle("media_clear", json::object())), outcome(true, nullptr));
  EXPECT_TRUE(e2e::eventually([&] { return menu(app) == kAtStart; })) << ::testing::PrintToString(menu(app));
  EXPECT_EQ(item_property(app, "ToolTip"), "('', [], 'Quorvane', '')");
}

TEST(TrayE2e, RegistersWhenAWatcherComesLaterOrIsReplaced) {
  e2e::App app;
  EXPECT_EQ(item_property(app, "Id"), "'quorvane-tray'");  // exported without a watcher
  {
    // The inner scope ends this watcher before the next one starts: own_name does not queue for a
    // taken name, so two at once would leave the second without it.
    Watcher later;
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(e2e::eventually([&] { return later.registered() == std::vector<std::string>{item_name(app)}; }));
  }
  // Starts with an empty list, so the one entry expected here can only come from a fresh
  // registration by the same running program.
  Watcher restarted;
  ASSERT_TRUE(restarted.ok());
  EXPECT_TRUE(e2e::eventually([&] { return restarted.registered() == std::vector<std::string>{item_name(app)}; }));
}

TEST(TrayE2e, MenuItemsAndClicksActOnThePageAndTheWindow) {
  e2e::App app;
  // The listeners have to be in place before the first click, as the page records only events that
  // arrive after listen.
  record(app, "quorvane://media-command", "cmds");
  record(app, "quorvane://before-quit", "quits");
  ASSERT_EQ(menu(app), kAtStart);
  // Entry 3 is shown as disabled here, yet its click still sends the toggle. Entry 1, the track
  // line, adds no command, so four clicks give three.
  for (int id : {3, 4, 5, 1}) click(app, id);
  ASSERT_TRUE(app.wait_until("cmds.length === 3"));
  EXPECT_EQ(app.value("cmds"), json::parse(R"([{"action":"toggle"},{"action":"next"},{"action":"previous"}])"));

  // Activate (the left click) hides a shown window and brings back a hidden or minimised one.
  ASSERT_TRUE(visible(app));
  activate(app);
  EXPECT_TRUE(e2e::eventually([&] { return !visible(app); }));
  activate(app);
  EXPECT_TRUE(e2e::eventually([&] { return visible(app); }));
  app.value(settle("plugin:window|minimize", json::object()));
  EXPECT_TRUE(e2e::eventually(
      [&] { return app.value(settle("plugin:window|is_minimized", json::object()))["value"] == true; }));
  activate(app);
  EXPECT_TRUE(e2e::eventually(
      [&] { return app.value(settle("plugin:window|is_minimized", json::object()))["value"] == false && visible(app); }));

  // "Open Quorvane" brings back a hidden window.
  app.value(settle("plugin:window|hide", json::object()));
  // The window has to be seen hidden first; otherwise the check after the click would pass without
  // the click doing anything.
  ASSERT_TRUE(e2e::eventually([&] { return !visible(app); }));
  click(app, 7);
  EXPECT_TRUE(e2e::eventually([&] { return visible(app); }));

  // "Quit Quorvane" hides the window, warns the page and ends the program with 0.
  const auto start = std::chrono::steady_clock::now();
  click(app, 8);
  // Within the grace period the program gives the page (2.5 s), whatever the machine's load.
  EXPECT_TRUE(app.wait_until("quits.length === 1", 2000ms));
  // The wait is longer than the 4 s limit below, so an exit after 5 s still yields its status and
  // fails on the time alone.
  auto status = app.wait_exit(6s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

}  // namespace
