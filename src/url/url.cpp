#include "url/url.h"

#include <glib.h>

#include <algorithm>

#include "base/text.h"

namespace url {

std::optional<Url> parse(std::string_view text) {
  std::string owned(text);
  GError* error = nullptr;
  // Encoded: parts stay as written; non-DNS: the host is neither lower-cased nor converted.
  GUri* uri = g_uri_parse(owned.c_str(),
                          static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_HAS_PASSWORD),
                          &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  Url u;
  u.text = std::move(owned);
  u.scheme = g_uri_get_scheme(uri);
  for (auto& c : u.scheme) c = static_cast<char>(g_ascii_tolower(c));
  if (const char* host = g_uri_get_host(uri)) u.host = host;
  u.port = g_uri_get_port(uri);
  u.path = g_uri_get_path(uri);
  if (const char* q = g_uri_get_query(uri)) u.query = q;
  if (const char* f = g_uri_get_fragment(uri)) u.fragment = f;
  g_uri_unref(uri);
  return u;
}

std::vector<std::string> path_segments(const Url& u) {
  std::vector<std::string> out;
  if (u.path.empty() || u.path.front() != '/') return out;
  size_t start = 1;
  while (start <= u.path.size()) {
    size_t end = u.path.find('/', start);
    if (end == std::string::npos) end = u.path.size();
    if (end > start) out.emplace_back(u.path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

namespace {

// "+" as a space, then percent-escapes decoded (a "%" not followed by two hex digits stays), then
// made valid UTF-8.
std::string decode_component(std::string_view in) {
  std::string spaced(in);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return base::percent_decode_utf8(spaced);
}

}  // namespace

Pairs form_pairs(std::string_view query) {
  Pairs pairs;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string_view name = eq == std::string_view::npos ? piece : piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      pairs.emplace_back(decode_component(name), decode_component(value));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace url
