/*
 * Builds the playing track from the page's JSON through one Record.
 */
#include "media/now_playing.h"

namespace jsonread {

media::NowPlaying Reader<media::NowPlaying>::read(const json& v) {
  // Seven matches the reads below, which follow the array form's order; adding a field changes
  // both.
  Record r(v, "NowPlaying", 7);
  media::NowPlaying n;
  n.title = r.field<std::string>("title");
  n.artist = r.field<std::string>("artist");
  n.album = r.field<std::optional<std::string>>("album");
  n.artwork_url = r.field<std::optional<std::string>>("artworkUrl");
  n.is_playing = r.field<bool>("isPlaying");
  n.position_ms = r.field<std::uint64_t>("positionMs");
  n.duration_ms = r.field<std::uint64_t>("durationMs");
  return n;
}

}  // namespace jsonread
