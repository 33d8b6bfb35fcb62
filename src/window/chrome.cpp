#include "window/chrome.h"

#include <gtk/gtk.h>

#include "base/runtime.h"
#include "shell/app.h"

namespace chrome {

std::optional<std::string> apply(bool dark) {
  if (!shell::main_window()) return std::string("no main window");
  // The program has one window, so the application-wide preference is that window's theme.
  rt::post_main([dark] {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    }
  });
  return std::nullopt;
}

bool is_dark() {
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  }
  return dark;
}

}  // namespace chrome
