/*
 * Compares a file's first bytes with fixed signatures in turn and returns a view of a string
 * literal, so the result does not depend on the input's lifetime.
 */
#include "assets/sniff.h"

namespace assets {

// Input too short for a signature does not match it. JPEG's ff d8 passes the MPEG test by: d8 & e0
// is c0, not e0.
std::string_view sniff(std::string_view c) {
  auto starts = [&](std::string_view p, std::size_t at = 0) { return c.size() >= at + p.size() && c.substr(at, p.size()) == p; };
  // An ID3 tag, or an MPEG audio frame's sync bits.
  if (starts("ID3") || (c.size() >= 2 && static_cast<unsigned char>(c[0]) == 0xff &&
                        (static_cast<unsigned char>(c[1]) & 0xe0) == 0xe0)) {
    return "audio/mpeg";
  }
  if (starts("fLaC")) return "audio/flac";
  if (starts("OggS")) return "audio/ogg";
  // RIFF holds a size in bytes 4 to 7, so the actual format is named at byte 8.
  if (starts("RIFF") && starts("WAVE", 8)) return "audio/wav";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("\x1a\x45\xdf\xa3")) return "audio/webm";
  if (starts("ftyp", 4)) return starts("avif", 8) || starts("avis", 8) ? "image/avif" : "audio/mp4";
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("wOF2") || starts("wOFF")) return "application/font-woff";
  return {};
}

}  // namespace assets
