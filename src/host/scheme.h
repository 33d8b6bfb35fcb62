#pragma once
// Custom URL schemes of the web view with full responses, answered from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shell {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The largest request body a scheme takes by default (16 MiB): a picture upload of at most 10 MB with
// its multipart framing stays far below it.
inline constexpr std::size_t kMaxRequestBody = std::size_t{16} << 20;

struct SchemeRequest {
  std::string method;
  std::string uri;
  Headers headers;
  std::string body;
  // The body was larger than the scheme takes: reading stopped there and `body` is empty. The
  // handler answers with its own refusal.
  bool body_too_large = false;
};

// A byte range of an open file, sent as a response body read on demand (never whole into memory).
// Owns the descriptor.
struct FileBody {
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  FileBody(int fd, std::uint64_t offset, std::uint64_t length) : fd(fd), offset(offset), length(length) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;  // empty: none set
  Headers headers;
  std::string body;
  std::shared_ptr<FileBody> file;  // when set, the body instead of `body`
};

// Sends the one answer to a request. Callable from any thread; later calls are ignored.
using Responder = std::function<void(SchemeResponse)>;
// Called on the main thread for each request of the scheme; must not block.
using SchemeHandler = std::function<void(SchemeRequest, Responder)>;

struct SchemeOptions {
  bool secure = true;        // a secure context (crypto.subtle, storage)
  bool cors_enabled = true;  // fetch() across origins works with CORS headers
  bool local = false;        // treated as local content
  std::size_t max_body = kMaxRequestBody;  // bytes of a request body kept; a larger one is not read on
};

// Registers a handler for `scheme`. Call before the main window is created.
void register_scheme(const std::string& scheme, SchemeHandler handler, SchemeOptions options = {});

// The registered schemes, read by the shell when it creates the web view. The shell hands out
// pointers to the entries, so the list never changes once the main window exists.
struct SchemeEntry {
  std::string name;
  SchemeHandler handler;
  SchemeOptions options;
};
std::vector<SchemeEntry>& registered_schemes();

}  // namespace shell
