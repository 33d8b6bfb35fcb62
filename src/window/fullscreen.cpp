#include "window/fullscreen.h"

#include "base/runtime.h"

namespace fullscreen {

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::optional<std::string> window_set_fullscreen(GtkWindow* window, bool enter) {
  if (!window) return std::string("no window");
  g_object_ref(window);
  rt::post_main([window, enter] {
    if (enter) {
      if (!is_fullscreen(window)) gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
    g_object_unref(window);
  });
  return std::nullopt;
}

}  // namespace fullscreen
