#pragma once
// The one shared service HTTP client. Requests run on the client's own threads; callers get the
// answer through a callback on a worker thread, or wait for it from a worker thread (never from
// the GTK main thread). A waiting caller is answered from the client's own thread, so waits never
// depend on a free worker, and no wait outlasts the request's time-out.
//
// The client speaks HTTP/1.1 and HTTP/2, trusts only the root certificates compiled into the program,
// decodes gzip and brotli bodies, follows redirects by the rules of net/redirect.h (at most 10, never
// from https to http; the "authorization" header and any body never go to another origin), takes
// proxies from the usual environment variables and keeps no cookies. Host names are looked up with
// the remembered preferred address first (net/preferred.h).
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace net {

using Headers = std::vector<std::pair<std::string, std::string>>;  // names in lower case

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  std::chrono::milliseconds timeout{30000};  // whole request, from the call (host look-up included)
  // Record the answering peer as the preferred address as soon as the status line and headers
  // arrive, before the body is read (account and proxied requests).
  bool remember_peer = false;
  // Whether a redirect to another origin may be followed (never with a body). Account requests say no.
  bool follow_cross_origin = true;
};

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  std::string peer_address;  // the answering peer's IP address, as text
};

// No answer: a connection failure, a time-out or a broken transfer.
struct TransportError {
  std::string message;
};

using Result = std::variant<Response, TransportError>;

// Sends `request` through the shared client and calls `done` once on a worker thread.
void send(Request request, std::function<void(Result)> done);
// Sends and waits, at most the request's time-out and a short hand-over; only from a worker thread
// of the run time. Any failure, the time-out included, is a TransportError.
Result send_and_wait(Request request);

}  // namespace net
