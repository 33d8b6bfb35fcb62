/*
 * Decodes the embedded PNG once, on first use, and shares that image with later callers; the pixel
 * copy is taken from it.
 */
#include "icon/icon.h"

#include "base/fatal.h"

namespace shell {
namespace {
const unsigned char kIconPng[] = {
#include "window_icon.inc"
};
}  // namespace

GdkPixbuf* default_window_icon() {
  static GdkPixbuf* icon = [] {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* pixbuf = nullptr;
    if (loader && gdk_pixbuf_loader_write(loader, kIconPng, sizeof kIconPng, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    }
    // The pixel copy below counts 4 bytes per pixel, which needs the alpha channel.
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) != 32 || gdk_pixbuf_get_height(pixbuf) != 32 ||
        !gdk_pixbuf_get_has_alpha(pixbuf)) {
      base::fatal("window icon");
    }
    // The loader owns the pixbuf, so the extra reference must come before the loader is released.
    g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
  }();
  return icon;
}

IconPixels default_window_icon_pixels() {
  GdkPixbuf* icon = default_window_icon();
  IconPixels p;
  p.width = gdk_pixbuf_get_width(icon);
  p.height = gdk_pixbuf_get_height(icon);
  p.rowstride = gdk_pixbuf_get_rowstride(icon);
  // With a stride of 128 the copy takes 128 * 31 + 32 * 4 = 4096 bytes.
  const guint8* bytes = gdk_pixbuf_read_pixels(icon);
  // The last row may be shorter than the stride.
  p.rgba.assign(bytes, bytes + static_cast<std::size_t>(p.rowstride) * (p.height - 1) + p.width * 4);
  return p;
}

}  // namespace shell
