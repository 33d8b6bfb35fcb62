#pragma once
// Small text helpers shared by the modules.
#include <string>
#include <string_view>

namespace base {

// ASCII lower case (header names, URL schemes and hosts); other bytes are kept.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The first `count` characters (Unicode scalar values) of UTF-8 text; the whole text when it is shorter.
inline std::string first_chars(std::string_view s, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A byte that does not continue a sequence starts the next character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == count) return std::string(s.substr(0, i));
      ++seen;
    }
  }
  return std::string(s);
}

// Text for a receiver that reads markup: "&", "<" and ">" become entities, so it shows literally.
inline std::string escape_markup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace base

#include <optional>

namespace base {

// Percent-escapes decoded to bytes (GLib's g_uri_unescape_bytes). Our rule differs from GLib's in one
// point: a "%" not followed by two hex digits stays as written instead of failing the whole text.
std::string percent_decode(std::string_view s);
// The same, for text: invalid UTF-8 sequences become U+FFFD (as utf8_lossy).
std::string percent_decode_utf8(std::string_view s);

// Bytes as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD, as URL and form decoding
// want it. GLib's g_utf8_make_valid replaces every bad byte on its own instead, hence our own loop.
std::string utf8_lossy(std::string_view bytes);

// Case-insensitive equality of ASCII texts (header names, schemes): GLib's g_ascii_strcasecmp.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace base
