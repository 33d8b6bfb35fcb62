#include "base/text.h"

#include <glib.h>

namespace base {

std::string percent_decode(std::string_view s) {
  std::string escaped;
  escaped.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const bool stray = s[i] == '%' && !(i + 2 < s.size() && g_ascii_isxdigit(s[i + 1]) && g_ascii_isxdigit(s[i + 2]));
    escaped += stray ? std::string_view("%25") : s.substr(i, 1);
  }
  GBytes* bytes = g_uri_unescape_bytes(escaped.c_str(), static_cast<gssize>(escaped.size()), nullptr, nullptr);
  if (!bytes) return std::string(s);  // cannot happen once stray signs are escaped
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

std::string percent_decode_utf8(std::string_view s) {
  const std::string bytes = percent_decode(s);
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace base
