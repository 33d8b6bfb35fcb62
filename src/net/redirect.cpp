/*
 * Decides what follows an answer that may be a redirect: keep the answer, refuse the hop, or send
 * a new request built from the current one. The location is resolved against the current URL, but
 * origin and credentials are judged against the first request, so a chain that leaves the first
 * origin and comes back is treated as being at home again.
 */
#include "net/redirect.h"

#include <curl/curl.h>

#include <algorithm>

#include "base/text.h"

namespace net::redirect {
namespace {

// Owns one libcurl URL handle, which may be null if it could not be allocated; get then returns
// nothing.
struct Url {
  CURLU* u = curl_url();
  ~Url() { curl_url_cleanup(u); }
  std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
    char* v = nullptr;
    if (!u || curl_url_get(u, part, &v, flags) != CURLUE_OK) return std::nullopt;
    std::string s(v);
    curl_free(v);
    return s;
  }
};

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void drop_header(Headers& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return base::ascii_iequal(h.first, name); });
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  Url u;
  if (!u.u || curl_url_set(u.u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  // Asking for the default port makes an https URL without a port equal to one with 443. A URL
  // that yields no port has no origin.
  auto scheme = u.get(CURLUPART_SCHEME), host = u.get(CURLUPART_HOST), port = u.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return base::ascii_lower(*scheme) + "://" + base::ascii_lower(*host) + ":" + *port;
}

// With a base path /a/b, the location "c" gives /a/c, and a space in the location is
// percent-encoded.
std::optional<std::string> resolve(std::string_view base, std::string_view location) {
  Url u;
  if (!u.u || curl_url_set(u.u, CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  // Setting a URL on a handle that holds one resolves it as a relative reference.
  if (curl_url_set(u.u, CURLUPART_URL, std::string(location).c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  return u.get(CURLUPART_URL);
}

Decision next(const Request& first, const Request& current, int status, std::string_view location, int hops) {
  if (!is_redirect(status) || location.empty()) return Final{};
  // Tested before the location is parsed, so at the limit even an unusable location is refused.
  if (hops >= kMaxHops) return Refused{"Maximum (" + std::to_string(kMaxHops) + ") redirects followed"};
  auto target = resolve(current.url, location);
  auto target_origin = target ? origin_of(*target) : std::nullopt;
  if (!target_origin) return Final{};
  const bool https_first = first.url.size() >= 6 && base::ascii_iequal(std::string_view(first.url).substr(0, 6), "https:");
  const bool http_target = target_origin->starts_with("http://");
  if (!http_target && !target_origin->starts_with("https://")) return Refused{"Protocol not supported for redirects"};
  if (https_first && http_target) return Refused{"Protocol \"http\" not supported or disabled"};

  Request out = current;
  out.url = *target;
  // A PUT answered by 302 keeps its method and body, while a POST becomes a GET. A HEAD stays HEAD
  // even on 303.
  const bool to_get = status == 303 || ((status == 301 || status == 302) && current.method == "POST");
  if (to_get) {
    if (out.method != "HEAD") out.method = "GET";
    out.body.clear();
    drop_header(out.headers, "content-type");
    drop_header(out.headers, "content-length");
  }
  // Judged after the rewrite: a POST turned into a GET may cross origins, but one kept by 307 may
  // not. Methods other than GET and HEAD count as carrying a body even when it is empty.
  const bool carries_body = !out.body.empty() || !(out.method == "GET" || out.method == "HEAD");
  const bool same_origin = target_origin == origin_of(first.url);
  if (!same_origin && (!first.follow_cross_origin || carries_body)) return Final{};

  // The peer's address stands for the service only while the hops stay on its origin: another origin's
  // address must never become the remembered one.
  out.remember_peer = first.remember_peer && same_origin;
  // The authorization header only ever goes to the first origin.
  drop_header(out.headers, "authorization");
  // Copied from the first request because the current one lost the header if an earlier hop left
  // the origin.
  if (same_origin) {
    for (const auto& h : first.headers) {
      if (base::ascii_iequal(h.first, "authorization")) out.headers.push_back(h);
    }
  }
  return out;
}

}  // namespace net::redirect
