#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

namespace shell {
// The application's default window icon: a 32 x 32 RGBA image compiled into the program
// (also the tray's icon). Owned by the shell; never null (a missing icon stops the program).
GdkPixbuf* default_window_icon();

// The same icon's pixels: RGBA, 4 bytes per pixel, rows of `rowstride` bytes.
struct IconPixels {
  int width = 0, height = 0, rowstride = 0;
  std::vector<std::uint8_t> rgba;
};
IconPixels default_window_icon_pixels();
}  // namespace shell
