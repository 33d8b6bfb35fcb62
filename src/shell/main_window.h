#pragma once
// Builds the main window: its web view, the engine settings, the schemes and every hook that modules
// registered, then starts the first load.
#include <gtk/gtk.h>

namespace shell {

void create_main_window(GtkApplication* app);

}  // namespace shell
