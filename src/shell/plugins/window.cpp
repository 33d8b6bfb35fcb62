// The window plug-in: the main window's operations and its resize event.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/guard.h"
#include "shell/app.h"
#include "shell/plugins/plugin.h"
#include "shell/plugins/plugins.h"
#include "shell/view.h"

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

// --- the window ---------------------------------------------------------------------------------

GtkWindow* target_window(Context& c) {
  auto label = c.arg<std::optional<std::string>>("label");
  GtkWindow* w = main_window();
  if ((label && *label != "main") || !w) throw ArgError{"window not found"};
  return w;
}

int scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

// The window's outer frame (decorations included) in physical pixels; empty before it is realised.
GdkRectangle physical_frame(GtkWindow* w) {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &r);
  const int scale = scale_of(w);
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

int to_logical(double v, bool physical, int scale) {
  return static_cast<int>(std::lround(physical ? v / scale : v));
}

GdkWindowState window_state(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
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
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// The window manager judges a request to maximise by the size hints it has of the window. Hints and a
// size that the page changed just before (the mini player made resizable again on its way back) reach
// it only when the window next lays itself out; handed over first, they are there when the request
// comes. Otherwise the request finds the window still fixed at the mini player's size and is dropped.
void maximize(GtkWindow* w) {
  gtk_container_check_resize(GTK_CONTAINER(w));
  gtk_window_maximize(w);
}

void toggle_maximize(GtkWindow* w) {
  if (gtk_window_is_maximized(w)) {
    gtk_window_unmaximize(w);
  } else {
    maximize(w);
  }
}

void start_dragging(GtkWindow* w) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) throw ArgError{"no pointer to drag the window with"};
  // The page asks once its press has come through; a short click may be over by then. A move started
  // without the button held is never ended by its release: the window would follow the pointer until
  // the next click. A click moves nothing.
  GdkModifierType buttons{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_device_get_state(pointer, gdk, nullptr, &buttons);
  if (!(buttons & GDK_BUTTON1_MASK)) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w, 1, x, y, gtk_get_current_event_time());
}

// --- the table ----------------------------------------------------------------------------------

void answer(Context& c, json value = nullptr) { c.answer(std::move(value)); }

}  // namespace

Commands window_commands() {
  return {
      // the window: actions
      {"minimize", [](Context& c) { gtk_window_iconify(target_window(c)); answer(c); }},
      {"maximize", [](Context& c) { maximize(target_window(c)); answer(c); }},
      {"unmaximize", [](Context& c) { gtk_window_unmaximize(target_window(c)); answer(c); }},
      {"toggle_maximize", [](Context& c) { toggle_maximize(target_window(c)); answer(c); }},
      {"internal_toggle_maximize", [](Context& c) { toggle_maximize(target_window(c)); answer(c); }},
      // Closing goes through the window's close path, whose handler decides what closing means.
      {"close", [](Context& c) { gtk_window_close(target_window(c)); answer(c); }},
      {"center", [](Context& c) { center_window(target_window(c)); answer(c); }},
      {"show", [](Context& c) { view::show_window(target_window(c)); answer(c); }},
      {"hide", [](Context& c) { view::hide_window(target_window(c)); answer(c); }},
      {"set_focus",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         view::show_window(w);
         gtk_window_present(w);
         answer(c);
       }},
      {"start_dragging", [](Context& c) { start_dragging(target_window(c)); answer(c); }},
      {"set_size",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         auto size = c.arg<Size>("value");
         int scale = scale_of(w);
         const shell::Size logical{std::max(1, to_logical(size.width, size.physical, scale)),
                                   std::max(1, to_logical(size.height, size.physical, scale))};
         view::main_sizing().set_size(logical);
         view::apply_size_hints(w, view::main_sizing());
         gtk_window_resize(w, logical.width, logical.height);
         answer(c);
       }},
      {"set_min_size",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         auto size = c.arg<std::optional<Size>>("value");
         int scale = scale_of(w);
         std::optional<shell::Size> min;
         if (size) min = shell::Size{to_logical(size->width, size->physical, scale), to_logical(size->height, size->physical, scale)};
         view::main_sizing().set_min(min);
         view::apply_size_hints(w, view::main_sizing());
         answer(c);
       }},
      {"set_position",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         auto pos = c.arg<Position>("value");
         int scale = scale_of(w);
         gtk_window_move(w, to_logical(pos.x, pos.physical, scale), to_logical(pos.y, pos.physical, scale));
         answer(c);
       }},
      // Not resizable: fixed at the size last asked for (GTK's own non-resizable window would snap
      // back to its default size); resizable again: the minimum alone.
      {"set_resizable",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         const bool resizable = c.arg<bool>("value");
         int width = 0, height = 0;
         gtk_window_get_size(w, &width, &height);
         view::main_sizing().set_resizable(resizable, shell::Size{width, height});
         view::apply_size_hints(w, view::main_sizing());
         view::update_resize_edges(w);
         answer(c);
       }},
      {"set_always_on_top",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         gtk_window_set_keep_above(w, c.arg<bool>("value"));
         answer(c);
       }},
      {"set_fullscreen",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         view::set_fullscreen(w, c.arg<bool>("value"));
         answer(c);
       }},

      // the window: questions
      {"is_maximized", [](Context& c) { answer(c, bool(gtk_window_is_maximized(target_window(c)))); }},
      {"is_fullscreen",
       [](Context& c) { answer(c, view::is_fullscreen(target_window(c))); }},
      {"is_minimized",
       [](Context& c) { answer(c, (window_state(target_window(c)) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"is_resizable", [](Context& c) { target_window(c); answer(c, view::main_sizing().resizable()); }},
      {"is_visible", [](Context& c) { answer(c, bool(gtk_widget_is_visible(GTK_WIDGET(target_window(c))))); }},
      {"is_focused", [](Context& c) { answer(c, bool(gtk_window_is_active(target_window(c)))); }},
      {"scale_factor", [](Context& c) { answer(c, scale_of(target_window(c))); }},
      {"outer_size",
       [](Context& c) {
         const GdkRectangle r = physical_frame(target_window(c));
         answer(c, {{"width", r.width}, {"height", r.height}});
       }},
      {"outer_position",
       [](Context& c) {
         const GdkRectangle r = physical_frame(target_window(c));
         answer(c, {{"x", r.x}, {"y", r.y}});
       }},
      {"current_monitor",
       [](Context& c) {
         GtkWindow* w = target_window(c);
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
         GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), gdk)
                                   : nullptr;
         if (!monitor) return answer(c);
         int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
         GdkRectangle geometry, work;
         gdk_monitor_get_geometry(monitor, &geometry);
         gdk_monitor_get_workarea(monitor, &work);
         json m = rect_json(geometry, scale);
         const char* model = gdk_monitor_get_model(monitor);
         m["name"] = model ? json(model) : json(nullptr);
         m["workArea"] = rect_json(work, scale);
         m["scaleFactor"] = scale;
         answer(c, m);
       }},

  };
}

namespace {

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer) {
  base::guard("shell::plugins::window", [&] {
    static int last_width = -1, last_height = -1;
    view::main_sizing().size_changed(shell::Size{event->width, event->height});
    if (event->width != last_width || event->height != last_height) {
      last_width = event->width;
      last_height = event->height;
      int scale = std::max(1, gtk_widget_get_scale_factor(widget));
      emit_event("window://resized", {{"width", event->width * scale}, {"height", event->height * scale}});
    }
  });
  return FALSE;
}

}  // namespace

void watch_main_window() {
  if (GtkWindow* w = main_window()) g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), nullptr);
}

}  // namespace shell::plugins
