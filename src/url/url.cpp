#include "url/url.h"

#include <glib.h>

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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 decoding with replacement: each maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_or_replacement(const std::string& in) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = b[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1, got = 0;
    while (got < need && j < n) {
      unsigned char t = b[j];
      if (t < lo || t > hi) break;
      lo = 0x80;
      hi = 0xBF;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(in, i, need + 1);
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

// "+" as a space, then percent-escapes decoded (a "%" not followed by two hex digits stays), then
// made valid UTF-8.
std::string decode_component(std::string_view in) {
  std::string bytes;
  bytes.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  return utf8_or_replacement(bytes);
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
