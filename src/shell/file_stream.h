#pragma once
// A GIO input stream over a byte range of an open file, for custom-scheme response bodies that must
// not be read whole into memory. GIO runs its asynchronous reads on its own worker threads, so the
// main loop never waits for the disk.
#include <gio/gio.h>

#include <memory>

#include "host/scheme.h"

namespace shell {

// A new stream (full reference) that reads `body->length` bytes from `body->offset` and then ends.
GInputStream* file_range_stream_new(std::shared_ptr<FileBody> body);

}  // namespace shell
