#pragma once
// The "api" URL scheme: the web client's service requests, forwarded to the service origin through
// the shared HTTP client and answered with CORS headers, or with a 502 marked as a transport error
// when the service cannot be reached.
#include <string>
#include <string_view>
#include <variant>

#include "net/http.h"
#include "host/scheme.h"

namespace api {

// The scheme handler registered for "api": serves each request as a task and returns at once.
void handle(shell::SchemeRequest request, shell::Responder respond);

// Serves one request; `respond` gets exactly one answer, from a worker thread.
void serve(shell::SchemeRequest request, shell::Responder respond);

// A path under "/api/" without "." or ".." segments and without a backslash. Percent escapes are
// not decoded; empty segments are allowed.
bool is_api_path(std::string_view path);

// Appends the three CORS headers (allow-origin = `origin`, vary, expose-headers).
void with_cors(shell::Headers& headers, const std::string& origin);

// The synthetic answer for a service that cannot be reached: 502 with the marker header.
shell::SchemeResponse transport_error(const std::string& origin);

// The answer to a request whose body was larger than the scheme takes: 413 with the upload error.
shell::SchemeResponse too_large(const std::string& origin);

// The first step of serving: either the request to forward to `base_url` (the service origin
// without trailing "/"), or the answer given without the network (preflight, refused path).
std::variant<net::Request, shell::SchemeResponse> forward(shell::SchemeRequest request, std::string_view base_url);

// The answer to the page for the service's result.
shell::SchemeResponse answer(const std::string& origin, net::Result result);

// The request's origin value: its first "origin" header, else "*".
std::string origin_of(const shell::SchemeRequest& request);

}  // namespace api
