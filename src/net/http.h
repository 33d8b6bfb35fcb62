#pragma once
// The one shared service HTTP client. Requests run on the client's own threads; callers get the
// answer through a callback on a worker thread, or wait for it from a worker thread (never from
// the GTK main thread).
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
  std::chrono::milliseconds timeout{30000};  // whole request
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
// Sends and waits; only from a worker thread of the run time.
Result send_and_wait(Request request);

}  // namespace net
