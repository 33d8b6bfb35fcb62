/*
 * Answers the plug-in commands of the page with GTK, D-Bus and process calls. run() looks up
 * "plugin|command" in one table and calls the handler found, which reads its arguments through
 * Context, acts, and resolves the invocation; a thrown error becomes a rejection in run(). Window
 * commands work on the single main window and convert between the page's pixels and GTK's logical
 * ones with the scale factor. Opening a link and showing a notification answer from a callback, so
 * those handlers copy the resolver. on_configure sends size changes to the page as events.
 */
#include "shell/bridge_plugins.h"

#include "base/browser.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "config/identity.h"
#include "shell/app.h"
#include "shell/host.h"

namespace shell::plugins {
namespace {

using json = nlohmann::json;

// --- argument records -------------------------------------------------------------------------

struct Size {
  bool physical = false;
  double width = 0, height = 0;
};
struct Position {
  bool physical = false;
  double x = 0, y = 0;
};

bool read_unit(const std::string& type) {
  if (type == "Logical") return false;
  if (type == "Physical") return true;
  throw jsonread::Error{"unknown variant `" + type + "`, expected `Logical` or `Physical`"};
}

}  // namespace
}  // namespace shell::plugins

namespace jsonread {
template <>
struct Reader<shell::plugins::Size> {
  static shell::plugins::Size read(const json& v) {
    Record r(v, "Size", 3);
    shell::plugins::Size s;
    s.physical = shell::plugins::read_unit(r.field<std::string>("type"));
    s.width = r.field<double>("width");
    s.height = r.field<double>("height");
    return s;
  }
};
template <>
struct Reader<shell::plugins::Position> {
  static shell::plugins::Position read(const json& v) {
    Record r(v, "Position", 3);
    shell::plugins::Position p;
    p.physical = shell::plugins::read_unit(r.field<std::string>("type"));
    p.x = r.field<double>("x");
    p.y = r.field<double>("y");
    return p;
  }
};
}  // namespace jsonread

namespace shell::plugins {
namespace {

// One plug-in command: reads its arguments (ArgError on failure) and answers.
struct Context {
  std::string_view name;  // the command, without the plug-in
  // Borrowed from run() for the duration of the call; a handler that answers later must copy
  // inv.resolver and not keep the Context.
  Invocation& inv;
  template <class T>
  T arg(std::string_view key) const {
    return shell::arg<T>(inv.args, key, name);
  }
};
using Handler = std::function<void(Context&)>;

// --- events -------------------------------------------------------------------------------------

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

std::string checked_event(Context& c) {
  auto event = c.arg<std::string>("event");
  if (!valid_event_name(event)) {
    throw ArgError{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
  }
  return event;
}

void emit_event(const std::string& event, const json& payload) {
  if (Host* h = host()) h->emit(event, payload);
}

// --- the window ---------------------------------------------------------------------------------

GtkWindow* target_window(Context& c) {
  auto label = c.arg<std::optional<std::string>>("label");
  GtkWindow* w = main_window();
  // An empty optional means the main window; any name other than "main" is refused, and so is a
  // call while no main window exists.
  if ((label && *label != "main") || !w) throw ArgError{"window not found"};
  return w;
}

// Never below 1, because to_logical divides by it.
int scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

// The window's outer frame (decorations included) in physical pixels; empty before it is realised.
GdkRectangle physical_frame(GtkWindow* w) {
  GdkRectangle r{};
  // GDK reports the extents in logical pixels; a frame of 800 by 600 at scale 2 is returned as
  // 1600 by 1200. With no GdkWindow the rectangle stays zero.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &r);
  const int scale = scale_of(w);
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

int to_logical(double v, bool physical, int scale) {
  // v is a double, so the division keeps its fraction: 301 physical pixels at scale 2 give 150.5,
  // which rounds to 151, while 301 logical ones stay 301.
  return static_cast<int>(std::lround(physical ? v / scale : v));
}

GdkWindowState window_state(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  // An unrealised window has no state bits, so is_fullscreen and is_minimized answer false.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

json rect_json(const GdkRectangle& r, int scale) {
  return {{"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
          {"size", {{"width", r.width * scale}, {"height", r.height * scale}}}};
}

// Centres the window in the work area of its monitor.
void center_window(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  // Before the window is realised there is no GdkWindow to locate, so the primary monitor is used;
  // some displays name none, and then the window stays where it is.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  // In a work area starting at 0 and 1920 wide, a window 1200 wide goes to x = 0 + (1920 - 1200) /
  // 2 = 360. Adding area.x keeps it on its own monitor and clear of panels.
  gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void start_dragging(GtkWindow* w) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) throw ArgError{"no pointer to drag the window with"};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The window manager takes over the drag from here, as if the primary button had been pressed at
  // this point; the coordinates are relative to the screen, as gdk_device_get_position gives them.
  gtk_window_begin_move_drag(w, 1, x, y, gtk_get_current_event_time());
}

// --- the opener ---------------------------------------------------------------------------------

void open_url(Context& c) {
  auto url = c.arg<std::string>("url");
  if (c.arg<std::optional<std::string>>("with")) {
    throw ArgError{"Opening a link with a chosen program is not supported"};
  }
  // The gate judges the address before it leaves the program; a refused one is never handed to the
  // browser.
  if (!gate::opener_allows(url)) throw ArgError{gate::opener_refusal(url)};
  // The callback keeps its own resolver, since the Context and its invocation belong to the caller
  // and may be gone when the result comes.
  base::open_in_browser(url, [resolver = c.inv.resolver](std::optional<std::string> error) mutable {
    if (error) resolver.reject(*error);
    else resolver.resolve(nullptr);
  });
}

// --- notifications ------------------------------------------------------------------------------

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  // Allocated in notify() and owned by this callback, which runs once per call and deletes it on
  // both paths.
  auto* resolver = static_cast<Resolver*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    resolver->resolve(nullptr);
  } else {
    resolver->reject(error ? error->message : "the notification could not be shown");
    g_clear_error(&error);
  }
  delete resolver;
}

struct NotifyOptions {
  std::string title;
  std::optional<std::string> body;
};

void notify(Context& c) {
  // Read as raw JSON first, so that a fault inside the record can be reported below as a fault of
  // the argument "options".
  auto options = c.arg<json>("options");
  NotifyOptions n;
  try {
    jsonread::Record r(options, "NotifyOptions", 2);
    n.title = r.field<std::string>("title");
    n.body = r.field<std::optional<std::string>>("body");
  } catch (const jsonread::Error& e) {
    throw ArgError{invalid_args("options", c.name, e.reason)};
  }
  GError* error = nullptr;
  // This waits for the session bus connection on the calling thread; only the Notify call after it
  // is asynchronous.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    throw ArgError{text};
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(config::kIdentifier));
  // In the order of the notification interface: application name, 0 to replace no earlier
  // notification, icon, title, body, no actions, hints, and -1 for the server's own display time.
  // The null builder stands for an empty action list, and g_variant_new consumes the hints
  // builder.
  GVariant* params = g_variant_new("(susssasa{sv}i)", config::kProductName, 0u, config::kIdentifier, n.title.c_str(),
                                   n.body.value_or("").c_str(), nullptr, &hints, -1);
  // The call takes over the floating params and gives up after 10000 ms; on_notified runs either
  // way and frees the resolver made here.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", params, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_notified, new Resolver(c.inv.resolver));
  g_object_unref(bus);
}

// --- os, process, deep-link ---------------------------------------------------------------------

std::string os_version() {
  if (gchar* v = g_get_os_info(G_OS_INFO_KEY_VERSION_ID)) {
    std::string s(v);
    g_free(v);
    if (!s.empty()) return s;
  }
  struct utsname u{};
  if (uname(&u) == 0) return u.release;
  return "unknown";
}

void restart(Context& c) {
  char exe[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the one added below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) throw ArgError{std::string("cannot find the program to restart: ") + std::strerror(errno)};
  exe[n] = '\0';
  std::vector<std::string> args{exe};
  for (const auto& a : start_arguments()) args.push_back(a);
  // These pointers refer to the strings in args, which must not change or go away before execv;
  // the list must end in a null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // execv replaces the process without flushing stdio, so buffered output would be lost.
  std::fflush(nullptr);
  execv(exe, argv.data());
  // Only a failed execv returns. On success the page gets no answer, because the program starts
  // anew in this process.
  throw ArgError{std::string("cannot restart: ") + std::strerror(errno)};
}

json current_links() {
  json links = json::array();
  const std::string prefix = std::string(config::kDeepLinkScheme) + ":";
  for (const auto& a : start_arguments()) {
    if (a.size() <= prefix.size() || g_ascii_strncasecmp(a.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    if (g_uri_is_valid(a.c_str(), G_URI_FLAGS_NONE, nullptr)) links.push_back(a);
  }
  return links.empty() ? json(nullptr) : links;
}

// --- the table ----------------------------------------------------------------------------------

void answer(Context& c, json value = nullptr) { c.inv.resolver.resolve(std::move(value)); }

// Built on the first call and kept for the process. A handler must answer once, or throw before it
// has answered, since run() rejects the invocation on a throw.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      // events
      {"event|listen", [](Context& c) { checked_event(c); answer(c, c.arg<std::uint32_t>("handler")); }},
      {"event|unlisten", [](Context& c) { checked_event(c); c.arg<std::uint32_t>("eventId"); answer(c); }},
      {"event|emit",
       [](Context& c) {
         auto event = checked_event(c);
         emit_event(event, c.arg<json>("payload"));
         answer(c);
       }},
      {"event|emit_to",
       [](Context& c) {
         auto target = c.arg<json>("target");
         auto event = checked_event(c);
         auto payload = c.arg<json>("payload");
         // A window label, or {kind: "Any"} / {label} as the page's event library names targets.
         auto text_of = [&](const char* key) {
           // A target that is not an object, or a key that is missing or not a string, gives an
           // empty text, which matches neither test below.
           auto it = target.is_object() ? target.find(key) : target.end();
           return it != target.end() && it->is_string() ? it->get<std::string>() : std::string();
         };
         std::string label = target.is_string() ? target.get<std::string>() : text_of("label");
         // There is one window, so both forms reach the same listeners. Another label emits
         // nothing, yet the command still succeeds.
         if (label == "main" || text_of("kind") == "Any") emit_event(event, payload);
         answer(c);
       }},

      // the window: actions
      {"window|minimize", [](Context& c) { gtk_window_iconify(target_window(c)); answer(c); }},
      {"window|maximize", [](Context& c) { gtk_window_maximize(target_window(c)); answer(c); }},
      {"window|unmaximize", [](Context& c) { gtk_window_unmaximize(target_window(c)); answer(c); }},
      {"window|toggle_maximize",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
         answer(c);
       }},
      {"window|internal_toggle_maximize",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
         answer(c);
       }},
      // Closing goes through the window's close path, whose handler decides what closing means.
      {"window|close", [](Context& c) { gtk_window_close(target_window(c)); answer(c); }},
      {"window|center", [](Context& c) { center_window(target_window(c)); answer(c); }},
      {"window|show", [](Context& c) { gtk_widget_show(GTK_WIDGET(target_window(c))); answer(c); }},
      {"window|hide", [](Context& c) { gtk_widget_hide(GTK_WIDGET(target_window(c))); answer(c); }},
      {"window|set_focus", [](Context& c) { gtk_window_present(target_window(c)); answer(c); }},
      {"window|start_dragging", [](Context& c) { start_dragging(target_window(c)); answer(c); }},
      {"window|set_size",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         auto size = c.arg<Size>("value");
         int scale = scale_of(w);
         // gtk_window_resize needs sizes above zero: 1 physical pixel at scale 3 rounds to 0 and
         // is raised to 1.
         gtk_window_resize(w, std::max(1, to_logical(size.width, size.physical, scale)),
                           std::max(1, to_logical(size.height, size.physical, scale)));
         answer(c);
       }},
      {"window|set_min_size",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         auto size = c.arg<std::optional<Size>>("value");
         int scale = scale_of(w);
         GdkGeometry hints{};
         // No size clears the limit by setting a minimum of 0.
         hints.min_width = size ? to_logical(size->width, size->physical, scale) : 0;
         hints.min_height = size ? to_logical(size->height, size->physical, scale) : 0;
         gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
         answer(c);
       }},
      {"window|set_position",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         auto pos = c.arg<Position>("value");
         int scale = scale_of(w);
         gtk_window_move(w, to_logical(pos.x, pos.physical, scale), to_logical(pos.y, pos.physical, scale));
         answer(c);
       }},
      {"window|set_resizable",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         gtk_window_set_resizable(w, c.arg<bool>("value"));
         answer(c);
       }},
      {"window|set_always_on_top",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         gtk_window_set_keep_above(w, c.arg<bool>("value"));
         answer(c);
       }},
      {"window|set_fullscreen",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         c.arg<bool>("value") ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w);
         answer(c);
       }},

      // the window: questions
      {"window|is_maximized", [](Context& c) { answer(c, bool(gtk_window_is_maximized(target_window(c)))); }},
      {"window|is_fullscreen",
       [](Context& c) { answer(c, (window_state(target_window(c)) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
      {"window|is_minimized",
       [](Context& c) { answer(c, (window_state(target_window(c)) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"window|is_visible", [](Context& c) { answer(c, bool(gtk_widget_is_visible(GTK_WIDGET(target_window(c))))); }},
      {"window|is_focused", [](Context& c) { answer(c, bool(gtk_window_is_active(target_window(c)))); }},
      {"window|scale_factor", [](Context& c) { answer(c, scale_of(target_window(c))); }},
      {"window|outer_size",
       [](Context& c) {
         const GdkRectangle r = physical_frame(target_window(c));
         answer(c, {{"width", r.width}, {"height", r.height}});
       }},
      {"window|outer_position",
       [](Context& c) {
         const GdkRectangle r = physical_frame(target_window(c));
         answer(c, {{"x", r.x}, {"y", r.y}});
       }},
      {"window|current_monitor",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
         GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), gdk)
                                   : nullptr;
         if (!monitor) return answer(c);
         // The monitor's own scale converts both rectangles; a work area at x = 0, y = 30 at scale
         // 2 is answered as 0, 60.
         int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
         GdkRectangle geometry, work;
         gdk_monitor_get_geometry(monitor, &geometry);
         gdk_monitor_get_workarea(monitor, &work);
         json m = rect_json(geometry, scale);
         const char* model = gdk_monitor_get_model(monitor);
         // A null model must not reach the json constructor as a C string, which would read
         // through it.
         m["name"] = model ? json(model) : json(nullptr);
         m["workArea"] = rect_json(work, scale);
         m["scaleFactor"] = scale;
         answer(c, m);
       }},

      // the opener
      {"opener|open_url", open_url},

      // notifications
      {"notification|notify", notify},
      {"notification|show", notify},
      {"notification|is_permission_granted", [](Context& c) { answer(c, true); }},
      {"notification|request_permission", [](Context& c) { answer(c, "granted"); }},

      // os, process, deep-link
      {"os|platform", [](Context& c) { answer(c, "linux"); }},
      {"os|version", [](Context& c) { answer(c, os_version()); }},
      {"process|restart", restart},
      {"deep-link|get_current", [](Context& c) { answer(c, current_links()); }},
  };
  return table;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  static int last_width = -1, last_height = -1;
  // GTK sends this event for moves too, so the last size is remembered and only a change is passed
  // on. The start values of -1 match no real size, so the first event is always reported.
  if (event->width != last_width || event->height != last_height) {
    last_width = event->width;
    last_height = event->height;
    int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    emit_event("window://resized", {{"width", event->width * scale}, {"height", event->height * scale}});
  }
  // FALSE lets GTK's own handling of the event go on.
  return FALSE;
}

}  // namespace

void run(const gate::PluginCommand& command, Invocation& inv) {
  const std::string key = command.plugin + "|" + command.command;
  auto it = handlers().find(key);
  if (it == handlers().end()) {
    inv.resolver.reject("Command " + inv.command + " is not supported by this program");
    return;
  }
  Context c{command.command, inv};
  try {
    it->second(c);
  } catch (const ArgError& e) {
    // Handlers report bad arguments by throwing, so the page's promise is rejected here in one
    // place.
    inv.resolver.reject(e.message);
  } catch (const std::exception& e) {
    inv.resolver.reject(std::string(e.what()));
  }
}

void watch_main_window() {
  if (GtkWindow* w = main_window()) g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), nullptr);
}

}  // namespace shell::plugins
