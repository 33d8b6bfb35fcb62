#pragma once
// The playing track as the page reports it (argument "playing" of media_update): a JSON object, or
// an array of the seven fields in this order.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_read.h"

namespace media {

struct NowPlaying {
  std::string title;
  std::string artist;
  std::optional<std::string> album;
  std::optional<std::string> artwork_url;
  bool is_playing = false;
  std::uint64_t position_ms = 0;
  std::uint64_t duration_ms = 0;
};

}  // namespace media

namespace jsonread {
template <>
struct Reader<media::NowPlaying> {
  static media::NowPlaying read(const json& v);
};
}  // namespace jsonread
