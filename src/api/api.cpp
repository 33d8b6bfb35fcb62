/*
 * Decides for each page request whether it can be answered on the spot or must go to the service,
 * and gives the page's answers CORS headers. A task started by handle runs serve, which asks
 * forward for one of two things: a finished answer, passed straight to the responder, or an HTTP
 * request to send. The result of a sent request goes through answer, which builds what the page
 * sees. Nothing is kept between requests; the request's origin value is carried along into the
 * callback.
 */
#include "api/api.h"

#include "base/text.h"

#include <array>
#include <chrono>
#include <cctype>
#include <optional>

#include "auth/app_session.h"
#include "base/runtime.h"

namespace api {
namespace {

// Only these headers travel from the page to the service; others, such as cookie or origin, are
// left behind.
constexpr std::array<std::string_view, 4> kRequestHeaders = {"authorization", "content-type", "accept",
                                                              "x-quorvane-client"};
// Only these service headers are copied to the page; others, such as set-cookie, are dropped.
constexpr std::array<std::string_view, 5> kAnswerHeaders = {"content-type", "cache-control", "retry-after", "etag",
                                                             "x-request-id"};
// A cross-origin script can read only safelisted headers such as content-type, plus the ones named
// here.
constexpr std::string_view kExposed = "retry-after, x-request-id, x-quorvane-transport-error";
constexpr std::string_view kTransportErrorBody =
    R"({"error":{"code":"network_error","message":"Connection lost. Check your network and try again."}})";
// A request body above the scheme's limit can only be an upload too large for the service; the page
// shows the message as its upload error.
constexpr std::string_view kTooLargeBody =
    R"({"error":{"code":"payload_too_large","message":"Choose an image under 10 MB."}})";
constexpr auto kTimeout = std::chrono::milliseconds(30000);
// Picture uploads may carry up to 10 MB; they get as long as the page gives them.
constexpr auto kUploadTimeout = std::chrono::milliseconds(60000);
constexpr std::string_view kUploadPrefix = "/api/v1/media/";

// Names are compared without regard to ASCII case and the first match wins, so later duplicates
// are ignored. The value is a copy that the caller may move from.
template <class Headers>
std::optional<std::string> first(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (base::ascii_iequal(n, name)) return v;
  }
  return std::nullopt;
}

// Path and query of the request URL exactly as received; the scheme and host are not looked at.
struct Target {
  std::string path;
  std::optional<std::string> query;
};
Target split(std::string_view uri) {
  if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
    uri.remove_prefix(scheme + 3);
    auto end = uri.find_first_of("/?#");
    uri.remove_prefix(end == std::string_view::npos ? uri.size() : end);
  }
  // The fragment goes before the search for "?", so a question mark inside it is not taken for a
  // query.
  if (auto hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
  Target t;
  auto q = uri.find('?');
  t.path = std::string(uri.substr(0, q));
  // A bare "?" gives an empty query that is still present, and forward then keeps the "?" in the
  // URL.
  if (q != std::string_view::npos) t.query = std::string(uri.substr(q + 1));
  if (t.path.empty()) t.path.push_back('/');
  return t;
}

// Echoes the header names the browser asks for, so the preflight passes even for names that
// forward will not copy to the service.
shell::SchemeResponse preflight(const shell::SchemeRequest& request, const std::string& origin) {
  shell::SchemeResponse r;
  r.status = 204;
  with_cors(r.headers, origin);
  r.headers.emplace_back("access-control-allow-methods", "GET, POST, PUT, PATCH, DELETE");
  r.headers.emplace_back("access-control-allow-headers", first(request.headers, "access-control-request-headers")
                                                             .value_or("authorization, content-type, x-quorvane-client"));
  // In seconds: browsers may reuse this preflight for up to a day, subject to their own cap.
  r.headers.emplace_back("access-control-max-age", "86400");
  r.headers.emplace_back("access-control-allow-private-network", "true");
  return r;
}

}  // namespace

bool is_api_path(std::string_view path) {
  if (path.rfind("/api/", 0) != 0) return false;
  if (path.find('\\') != std::string_view::npos) return false;
  // Walks the segments between slashes; "/api/v1/../x" yields "", "api", "v1" and then "..", which
  // refuses it although the prefix matched.
  size_t start = 0;
  for (;;) {
    auto end = path.find('/', start);
    auto segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Appends without looking for existing entries, so call it once per answer. The names in
// kAnswerHeaders do not overlap with these, which keeps them single.
void with_cors(shell::Headers& headers, const std::string& origin) {
  headers.emplace_back("access-control-allow-origin", origin);
  headers.emplace_back("vary", "Origin");
  headers.emplace_back("access-control-expose-headers", std::string(kExposed));
}

shell::SchemeResponse transport_error(const std::string& origin) {
  shell::SchemeResponse r;
  r.status = 502;
  with_cors(r.headers, origin);
  // Lets the page tell this answer from a 502 sent by the service itself; script can read it
  // because kExposed lists it.
  r.headers.emplace_back("x-quorvane-transport-error", "1");
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::string(kTransportErrorBody);
  return r;
}

shell::SchemeResponse too_large(const std::string& origin) {
  shell::SchemeResponse r;
  r.status = 413;
  with_cors(r.headers, origin);
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::string(kTooLargeBody);
  return r;
}

std::string origin_of(const shell::SchemeRequest& request) { return first(request.headers, "origin").value_or("*"); }

std::variant<net::Request, shell::SchemeResponse> forward(shell::SchemeRequest request, std::string_view base_url) {
  const std::string origin = origin_of(request);
  // Comes before the path check, so a preflight gets 204 for any path.
  if (request.method == "OPTIONS") return preflight(request, origin);
  Target target = split(request.uri);
  if (!is_api_path(target.path)) {
    shell::SchemeResponse r;
    r.status = 404;
    with_cors(r.headers, origin);
    return r;
  }
  // Checked after the path, so an oversized body sent to a refused path gets 404, not 413.
  if (request.body_too_large) return too_large(origin);
  net::Request out;
  out.method = request.method;
  out.url = std::string(base_url) + target.path;
  // The query is appended as received, with no decoding or re-encoding.
  if (target.query) out.url += "?" + *target.query;
  const bool upload = request.method == "POST" && target.path.starts_with(kUploadPrefix);
  out.timeout = rt::scaled(upload ? kUploadTimeout : kTimeout);
  out.remember_peer = true;
  for (auto name : kRequestHeaders) {
    if (auto value = first(request.headers, name)) out.headers.emplace_back(std::string(name), std::move(*value));
  }
  // A body that came with GET or HEAD is dropped.
  if (request.method != "GET" && request.method != "HEAD") out.body = std::move(request.body);
  return out;
}

shell::SchemeResponse answer(const std::string& origin, net::Result result) {
  auto* response = std::get_if<net::Response>(&result);
  // Only a result without a response becomes the synthetic 502; an error status from the service
  // passes through with its own body.
  if (!response) return transport_error(origin);
  shell::SchemeResponse r;
  r.status = response->status;
  with_cors(r.headers, origin);
  for (auto name : kAnswerHeaders) {
    if (auto value = first(response->headers, name)) r.headers.emplace_back(std::string(name), std::move(*value));
  }
  r.body = std::move(response->body);
  return r;
}

void serve(shell::SchemeRequest request, shell::Responder respond) {
  // Taken before the request is moved into forward, because the callback still needs it.
  std::string origin = origin_of(request);
  // The service origin is the one the account session holds.
  auto step = forward(std::move(request), auth::state().base_url());
  if (auto* immediate = std::get_if<shell::SchemeResponse>(&step)) {
    respond(std::move(*immediate));
    return;
  }
  net::send(std::move(std::get<net::Request>(step)),
            [origin = std::move(origin), respond = std::move(respond)](net::Result result) {
              respond(answer(origin, std::move(result)));
            });
}

void handle(shell::SchemeRequest request, shell::Responder respond) {
  // The lambda is mutable so that the captured request and responder can be moved out instead of
  // copied.
  rt::spawn([request = std::move(request), respond = std::move(respond)]() mutable {
    serve(std::move(request), std::move(respond));
  });
}

}  // namespace api
