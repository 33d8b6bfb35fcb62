#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace shell {
// The application's default window icon: a 32 x 32 RGBA image compiled into the program
// (also the tray's icon). Owned by the shell; never null (a missing icon stops the program).
GdkPixbuf* default_window_icon();
}  // namespace shell
