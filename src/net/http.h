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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace net {

using Headers = std::vector<std::pair<std::string, std::string>>;  // names in lower case

// The most a whole answer's body may hold, as delivered (after gzip or brotli decoding): 32 MiB, far
// above any answer of the service. A larger body is not read on; the request fails as a transport
// error.
inline constexpr std::size_t kMaxAnswerBody = std::size_t{32} << 20;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  std::chrono::milliseconds timeout{30000};  // whole request, from the call (host look-up included)
  // Record the answering peer as the preferred address as soon as the status line and headers
  // arrive, before the body is read (account and proxied requests).
  bool remember_peer = false;
  // The request and every redirect stay on https (downloads of pictures).
  bool https_only = false;
  // Whether a redirect to another origin may be followed (never with a body). Account requests say no.
  bool follow_cross_origin = true;
  // The most bytes of the answer's body kept (whole answers only; streams are bounded by their queue).
  std::size_t max_body = kMaxAnswerBody;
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

// The offline client: downloads from addresses the page names, read as they arrive.
//
// A second process-wide client, built on first use, separate from the service client: 10 s to
// connect, no overall time-out unless the request sets one, the system resolver (no preferred
// address, nothing remembered), at most 10 redirects to http or https only, "accept: */*" and
// "accept-encoding: gzip,br", and no credentials of any kind. The same compiled-in roots and
// environment proxies as the service client.

// The answer's head: the status and the body's length as the client will deliver it; 0 when the
// answer gives none or the client decodes a gzip or brotli body (its decoded length is unknown).
struct Head {
  int status = 0;
  std::uint64_t length = 0;
};

// One download in flight. The body arrives in chunks that wait in a bounded queue; when the reader
// lags the transfer pauses until the queue drains, so memory stays bounded whatever the body's size.
// Only the thread that opened it reads from it. Destroying it aborts the transfer.
class Stream {
 public:
  enum class Wait {
    ready,       // the head, or a chunk, is here
    pending,     // the time ran out first
    end,         // the body is complete
    failed,      // no answer, or the transfer broke
    incomplete,  // the connection ended before the body's announced length, or its coded stream's end
  };

  struct State;
  explicit Stream(std::shared_ptr<State> state);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Waits at most `timeout` for the head: ready (then `head()` holds it), pending or failed.
  Wait wait_head(std::chrono::milliseconds timeout);
  const Head& head() const { return head_; }
  // Waits at most `timeout` for the next chunk of the body: ready with the bytes in `chunk`,
  // pending, end, failed or incomplete. Chunks that arrived before an end or failure come first.
  Wait next(std::chrono::milliseconds timeout, std::string& chunk);
  // Ends the transfer now; later waits answer failed.
  void abort();

 private:
  std::shared_ptr<State> state_;
  Head head_;
};

// Whether libcurl's parser takes `url` as an absolute http or https URL the clients can send to.
bool is_sendable_web_url(const std::string& url);

// Starts a GET of `request.url` through the offline client (method and body are ignored). A URL
// the client cannot send to fails at the first wait.
std::unique_ptr<Stream> open_stream(Request request);

}  // namespace net
