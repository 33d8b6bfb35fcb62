#pragma once
// The custom URL schemes in the web engine: every registered scheme is answered through its handler,
// and "shell" serves the embedded web client.
#include <webkit2/webkit2.h>

#include <string>

#include "host/scheme.h"

namespace shell {

// An answer's body as GLib bytes that own the text's buffer: handed over without a copy (an answer
// of the api scheme may be 32 MiB).
GBytes* body_bytes(std::string body);

// Registers every scheme of registered_schemes() in `context`, with its security options.
void register_schemes_in(WebKitWebContext* context);

// The embedded web client on shell://localhost; each file is decompressed off the main thread.
void serve_embedded(SchemeRequest request, Responder respond);

}  // namespace shell
