/*
 * Presents one byte range of an open file as a GInputStream. file_range_stream_new hands the
 * stream a share of the FileBody, and each read starts at the body's offset plus the stream's
 * position until the length is used up. Closing or finalizing the stream drops that share.
 */
#include "shell/file_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace shell {

namespace {

struct RangeStream {
  GInputStream parent;
  std::shared_ptr<FileBody>* body;  // released when the stream closes
  guint64 position;
};
struct RangeStreamClass {
  GInputStreamClass parent_class;
};

GType range_stream_get_type();
G_DEFINE_TYPE(RangeStream, range_stream, G_TYPE_INPUT_STREAM)

RangeStream* as_range(gpointer p) { return reinterpret_cast<RangeStream*>(p); }

gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  RangeStream* self = as_range(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  if (!self->body) return 0;
  const FileBody& body = **self->body;
  // The min keeps the unsigned subtraction from wrapping; a length of 100 and a position of 100
  // leave 0, the end of the stream.
  const guint64 left = body.length - std::min(body.length, self->position);
  const gsize want = static_cast<gsize>(std::min<guint64>(count, left));
  if (want == 0) return 0;
  for (;;) {
    // pread leaves the descriptor's own offset alone, so streams that share the body do not
    // disturb each other.
    ssize_t n = pread(body.fd, buffer, want, static_cast<off_t>(body.offset + self->position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(e), "the file could not be read");
      return -1;
    }
    // If the file is shorter than the range, n is 0 and the stream ends early.
    self->position += static_cast<guint64>(n);
    return n;
  }
}

gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
  RangeStream* self = as_range(stream);
  delete self->body;
  self->body = nullptr;
  return TRUE;
}

void range_stream_finalize(GObject* object) {
  RangeStream* self = as_range(object);
  // Null after a close, and deleting null does nothing.
  delete self->body;
  self->body = nullptr;
  G_OBJECT_CLASS(range_stream_parent_class)->finalize(object);
}

void range_stream_class_init(RangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = range_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

void range_stream_init(RangeStream* self) {
  self->body = nullptr;
  self->position = 0;
}

}  // namespace

GInputStream* file_range_stream_new(std::shared_ptr<FileBody> body) {
  auto* self = as_range(g_object_new(range_stream_get_type(), nullptr));
  self->body = new std::shared_ptr<FileBody>(std::move(body));
  return G_INPUT_STREAM(self);
}

}  // namespace shell
