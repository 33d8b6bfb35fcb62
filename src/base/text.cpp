/*
 * Decodes percent-escapes, repairs malformed UTF-8 and compares ASCII text. For text the order is
 * decoding first, repair second, because one character may be spread over several escapes and is
 * valid only once its bytes stand together.
 */
#include "base/text.h"

#include <glib.h>

namespace base {

std::string percent_decode(std::string_view s) {
  std::string escaped;
  escaped.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A stray sign is escaped itself, so GLib decodes it back: "50%" becomes "50%25" and comes out
    // as "50%".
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

std::string utf8_lossy(std::string_view in) {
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
    // These bounds apply to the second byte only. The narrower ones reject overlong forms (E0 80),
    // surrogates (ED A0) and values above U+10FFFF (F4 90).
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
    // The byte that broke a sequence is not consumed but read again as a possible start: E2 82 41
    // gives one U+FFFD, then "A".
    i = j;
  }
  return out;
}

std::string percent_decode_utf8(std::string_view s) { return utf8_lossy(percent_decode(s)); }

bool ascii_iequal(std::string_view a, std::string_view b) {
  // Sizes are compared first, so the bounded comparison stays within both views.
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace base
