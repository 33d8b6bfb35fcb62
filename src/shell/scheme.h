#pragma once
// Custom URL schemes of the web view with full responses, answered from any thread.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string method;
  std::string uri;
  Headers headers;
  std::string body;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;  // empty: none set
  Headers headers;
  std::string body;
};

// Sends the one answer to a request. Callable from any thread; later calls are ignored.
using Responder = std::function<void(SchemeResponse)>;
// Called on the main thread for each request of the scheme; must not block.
using SchemeHandler = std::function<void(SchemeRequest, Responder)>;

struct SchemeOptions {
  bool secure = true;        // a secure context (crypto.subtle, storage)
  bool cors_enabled = true;  // fetch() across origins works with CORS headers
  bool local = false;        // treated as local content
};

// Registers a handler for `scheme`. Call before the main window is created.
void register_scheme(const std::string& scheme, SchemeHandler handler, SchemeOptions options = {});

}  // namespace shell
