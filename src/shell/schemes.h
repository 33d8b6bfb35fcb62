#pragma once
// The custom URL schemes in the web engine: every registered scheme is answered through its handler,
// and "shell" serves the embedded web client.
#include <webkit2/webkit2.h>

#include "host/scheme.h"

namespace shell {

// Registers every scheme of registered_schemes() in `context`, with its security options.
void register_schemes_in(WebKitWebContext* context);

// The embedded web client on shell://localhost; each file is decompressed off the main thread.
void serve_embedded(SchemeRequest request, Responder respond);

}  // namespace shell
