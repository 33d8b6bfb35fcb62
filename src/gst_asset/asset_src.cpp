// A GStreamer source for "asset" addresses, so the web view's media pipeline can play the program's
// stored files (downloaded songs) from the same addresses the page loads them by.
//
// It is a plug-in module loaded by the web engine's own process, which finds it on GST_PLUGIN_PATH
// (set by webkit::prepare). It applies the asset scope's one rule (assets/scope.h); the scope's
// directories come from the program's process through the environment. The file is opened once,
// has a known size, and is read in blocks at the offsets the pipeline asks for (seeking), never
// whole into memory.
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "assets/scope.h"
#include "config/version.h"

namespace {

constexpr guint kBlockSize = 64 * 1024;

struct AssetSrc {
  GstBaseSrc parent;
  gchar* uri;
  int fd;
  guint64 size;
};
struct AssetSrcClass {
  GstBaseSrcClass parent_class;
};

GType asset_src_get_type();
void uri_handler_init(gpointer iface, gpointer);

#define ASSET_SRC(obj) (reinterpret_cast<AssetSrc*>(obj))

G_DEFINE_TYPE_WITH_CODE(AssetSrc, asset_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, uri_handler_init))

GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// The scope's directories, as the program's process named them, and each one's canonical form.
void import_scope() {
  static gsize once = 0;
  if (g_once_init_enter(&once)) {
    if (const char* text = std::getenv(assets::scope::kEnvironment)) assets::scope::import_directories(text);
    g_once_init_leave(&once, 1);
  }
}

gboolean asset_src_start(GstBaseSrc* base) {
  AssetSrc* self = ASSET_SRC(base);
  auto path = self->uri ? assets::scope::path_of(self->uri) : std::nullopt;
  if (!path) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No asset address to read."), (nullptr));
    return FALSE;
  }
  import_scope();
  auto opened = assets::scope::open_file(*path);
  switch (opened.outcome) {
    case assets::scope::Outcome::opened:
      break;
    case assets::scope::Outcome::missing:
      GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("The file does not exist."), (nullptr));
      return FALSE;
    default:
      // Outside the scope, a link, or not a regular file: refused alike.
      GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("The file may not be read."), (nullptr));
      return FALSE;
  }
  struct stat st{};
  if (fstat(opened.fd, &st) != 0) {
    close(opened.fd);
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("The file may not be read."), (nullptr));
    return FALSE;
  }
  self->fd = opened.fd;
  self->size = static_cast<guint64>(st.st_size);
  return TRUE;
}

gboolean asset_src_stop(GstBaseSrc* base) {
  AssetSrc* self = ASSET_SRC(base);
  if (self->fd >= 0) close(self->fd);
  self->fd = -1;
  self->size = 0;
  return TRUE;
}

gboolean asset_src_get_size(GstBaseSrc* base, guint64* size) {
  AssetSrc* self = ASSET_SRC(base);
  if (self->fd < 0) return FALSE;
  *size = self->size;
  return TRUE;
}

gboolean asset_src_is_seekable(GstBaseSrc*) { return TRUE; }

GstFlowReturn asset_src_fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer) {
  AssetSrc* self = ASSET_SRC(base);
  if (offset >= self->size) return GST_FLOW_EOS;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  const gsize want = MIN(static_cast<guint64>(length), self->size - offset);
  gsize done = 0;
  while (done < want) {
    ssize_t n = pread(self->fd, map.data + done, want - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      gst_buffer_unmap(buffer, &map);
      GST_ELEMENT_ERROR(self, RESOURCE, READ, ("The file could not be read."), (nullptr));
      return GST_FLOW_ERROR;
    }
    if (n == 0) break;  // the file got shorter
    done += static_cast<gsize>(n);
  }
  gst_buffer_unmap(buffer, &map);
  if (done == 0) return GST_FLOW_EOS;
  gst_buffer_resize(buffer, 0, static_cast<gssize>(done));
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + done;
  return GST_FLOW_OK;
}

void asset_src_finalize(GObject* object) {
  AssetSrc* self = ASSET_SRC(object);
  if (self->fd >= 0) close(self->fd);
  g_free(self->uri);
  G_OBJECT_CLASS(asset_src_parent_class)->finalize(object);
}

void asset_src_class_init(AssetSrcClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = asset_src_finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(element, "Asset source", "Source/File",
                                        "Reads the program's stored files from asset addresses", "Quorvane");
  gst_element_class_add_static_pad_template(element, &src_template);
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = asset_src_start;
  base->stop = asset_src_stop;
  base->get_size = asset_src_get_size;
  base->is_seekable = asset_src_is_seekable;
  base->fill = asset_src_fill;
}

void asset_src_init(AssetSrc* self) {
  self->uri = nullptr;
  self->fd = -1;
  self->size = 0;
  gst_base_src_set_blocksize(GST_BASE_SRC(self), kBlockSize);
}

GstURIType uri_get_type(GType) { return GST_URI_SRC; }

const gchar* const* uri_get_protocols(GType) {
  static const gchar* const protocols[] = {"asset", nullptr};
  return protocols;
}

gchar* uri_get_uri(GstURIHandler* handler) {
  AssetSrc* self = ASSET_SRC(handler);
  GST_OBJECT_LOCK(self);
  gchar* uri = g_strdup(self->uri);
  GST_OBJECT_UNLOCK(self);
  return uri;
}

gboolean uri_set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  AssetSrc* self = ASSET_SRC(handler);
  if (GST_STATE(self) != GST_STATE_NULL && GST_STATE(self) != GST_STATE_READY) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "The address cannot change while playing.");
    return FALSE;
  }
  if (!uri || !assets::scope::path_of(uri)) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "Not an asset address.");
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  g_free(self->uri);
  self->uri = g_strdup(uri);
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

void uri_handler_init(gpointer iface, gpointer) {
  auto* i = static_cast<GstURIHandlerInterface*>(iface);
  i->get_type = uri_get_type;
  i->get_protocols = uri_get_protocols;
  i->get_uri = uri_get_uri;
  i->set_uri = uri_set_uri;
}

gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "quorvaneassetsrc", GST_RANK_PRIMARY, asset_src_get_type());
}

}  // namespace

#define PACKAGE "quorvane-desktop"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvaneasset, "Asset addresses of the program's stored files",
                  plugin_init, QUORVANE_VERSION, "Proprietary", "quorvane-desktop", "quorvane-desktop")
