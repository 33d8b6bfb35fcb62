// Media controls without a bus: reading NowPlaying, what bus requests become, and what media_update
// and media_clear hand to the service.
#include <gtest/gtest.h>

#include <limits>

#include "deep_link/fake_host.h"
#include "media/media.h"
#include "host/invoke.h"

namespace {

using json = nlohmann::json;
using media::ControlRequest;
using media::MediaCommand;
using media::Method;

json full() {
  return {{"title", "Song"}, {"artist", "Band"}, {"album", "Record"}, {"artworkUrl", "https://img/x.jpg"},
          {"isPlaying", true}, {"positionMs", 1500}, {"durationMs", 200000}};
}
json with(json v, const std::string& key, json value) {
  v[key] = std::move(value);
  return v;
}
json without(json v, std::initializer_list<const char*> keys) {
  for (auto k : keys) v.erase(k);
  return v;
}

// The reason the reader gives, or "" when it reads.
std::string now_playing_reason(const json& v) {
  try {
    jsonread::read<media::NowPlaying>(v);
    return "";
  } catch (const jsonread::Error& e) {
    return e.reason;
  }
}

TEST(NowPlayingReader, AcceptsAndRefusesByTheRules) {
  const std::vector<std::pair<json, std::string>> cases = {
      {full(), ""},
      {json::array({"Song", "Band", nullptr, nullptr, false, 0, 0}), ""},
      {with(full(), "album", nullptr), ""},
      {without(full(), {"album", "artworkUrl"}), ""},
      {with(full(), "trackId", 7), ""},
      {with(full(), "artist", ""), ""},
      {with(full(), "positionMs", 1.5), "invalid type: floating point `1.5`, expected u64"},
      {with(full(), "positionMs", 1.0), "invalid type: floating point `1.0`, expected u64"},
      {with(full(), "durationMs", json::parse("1e3")), "invalid type: floating point `1000.0`, expected u64"},
      {with(full(), "positionMs", -1), "invalid value: integer `-1`, expected u64"},
      {with(full(), "positionMs", "5"), "invalid type: string \"5\", expected u64"},
      {with(full(), "durationMs", nullptr), "invalid type: null, expected u64"},
      {with(full(), "title", nullptr), "invalid type: null, expected a string"},
      {with(full(), "isPlaying", 1), "invalid type: integer `1`, expected a boolean"},
      {without(full(), {"title", "artist", "durationMs"}), "missing field `title`"},
      {without(full(), {"isPlaying", "durationMs"}), "missing field `isPlaying`"},
      {without(full(), {"durationMs"}), "missing field `durationMs`"},
      {json::array({"Song", "Band", nullptr, nullptr, false, 0}),
       "invalid length 6, expected struct NowPlaying with 7 elements"},
      {json::array({"Song", "Band", nullptr, nullptr, false, 0, 0, 0}),
       "invalid length 8, expected fewer elements in array"},
      {"Song", "invalid type: string \"Song\", expected struct NowPlaying"},
      {nullptr, "invalid type: null, expected struct NowPlaying"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(now_playing_reason(value), expected) << value.dump();

  auto n = jsonread::read<media::NowPlaying>(with(full(), "artworkURL", "https://other"));
  EXPECT_EQ(n.artwork_url, "https://img/x.jpg");  // a key in another case is not the field
  n = jsonread::read<media::NowPlaying>(without(with(full(), "ArtworkUrl", "x"), {"artworkUrl"}));
  EXPECT_FALSE(n.artwork_url);
}

TEST(NowPlayingReader, TheCommandRejectsWithTheArgumentError) {
  try {
    shell::arg<media::NowPlaying>(json{{"playing", with(full(), "positionMs", -1)}}, "playing", "media_update");
    FAIL() << "read";
  } catch (const shell::ArgError& e) {
    EXPECT_EQ(e.message, "invalid args `playing` for command `media_update`: invalid value: integer `-1`, expected u64");
  }
}

TEST(MprisRequests, BecomeCommands) {
  struct Case {
    ControlRequest request;
    std::optional<std::int64_t> length_us;
    std::optional<MediaCommand> command;
  };
  const std::optional<std::int64_t> none;
  const std::vector<Case> cases = {
      {{Method::play}, none, MediaCommand{"play"}},
      {{Method::pause}, none, MediaCommand{"pause"}},
      {{Method::play_pause}, none, MediaCommand{"toggle"}},
      {{Method::next}, none, MediaCommand{"next"}},
      {{Method::previous}, none, MediaCommand{"previous"}},
      {{Method::stop}, none, MediaCommand{"stop"}},
      {{Method::seek}, none, std::nullopt},
      {{Method::open_uri}, none, std::nullopt},
      {{Method::set_volume}, none, std::nullopt},
      {{Method::raise}, none, std::nullopt},
      {{Method::quit}, none, std::nullopt},
      // SetPosition: within [0, length], milliseconds rounded down.
      {{Method::set_position, 0}, 5'000'000, MediaCommand{"seek", 0}},
      {{Method::set_position, 5'000'000}, 5'000'000, MediaCommand{"seek", 5000}},
      {{Method::set_position, 5'000'001}, 5'000'000, std::nullopt},
      {{Method::set_position, -1}, 5'000'000, std::nullopt},
      {{Method::set_position, 999}, 5'000'000, MediaCommand{"seek", 0}},
      {{Method::set_position, 2'999}, 5'000'000, MediaCommand{"seek", 2}},
      {{Method::set_position, 123'456'789'000}, none, MediaCommand{"seek", 123'456'789}},
      {{Method::set_position, -5}, none, std::nullopt},
      {{Method::set_position, 0}, 0, MediaCommand{"seek", 0}},
      {{Method::set_position, 1}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<MediaCommand> got;
    if (c.request.method != Method::set_position || media::accepts_position(c.request.position_us, c.length_us)) {
      got = media::command_for(c.request);
    }
    EXPECT_EQ(got, c.command) << static_cast<int>(c.request.method) << " " << c.request.position_us;
  }
}

TEST(MediaCommandRecord, WritesPositionOnlyWhenPresent) {
  EXPECT_EQ(MediaCommand{"toggle"}.to_json().dump(), R"({"action":"toggle"})");
  EXPECT_EQ((MediaCommand{"seek", 42}).to_json().dump(), R"({"action":"seek","positionMs":42})");
}

TEST(MediaCommandRecord, TheControlHandlerEmitsIt) {
  testing_host::FakeHost host;
  media::handle_control_event(ControlRequest{Method::set_position, 2'999});
  media::handle_control_event(ControlRequest{Method::raise});
  media::handle_control_event(ControlRequest{Method::play_pause});
  EXPECT_EQ(host.log(), (std::vector<std::string>{R"(emit quorvane://media-command {"action":"seek","positionMs":2})",
                                                  R"(emit quorvane://media-command {"action":"toggle"})"}));
}

TEST(PositionJumps, AreTheReportsThatLeaveWhereTheLastOneWouldBe) {
  using media::Playback;
  using media::PositionReport;
  using media::Status;
  constexpr std::int64_t s = 1'000'000;
  struct Case {
    std::optional<PositionReport> last;
    Playback next;
    std::int64_t now_us;
    bool new_track;
    bool jump;
  };
  const PositionReport playing_at_10{{Status::playing, 10 * s}, 100 * s};
  const PositionReport paused_at_10{{Status::paused, 10 * s}, 100 * s};
  const PositionReport stopped{{Status::stopped, 0}, 100 * s};
  const std::vector<Case> cases = {
      // Playing: the position runs on with the clock.
      {playing_at_10, {Status::playing, 15 * s}, 105 * s, false, false},
      {playing_at_10, {Status::playing, 16 * s}, 105 * s, false, false},  // exactly a second off
      {playing_at_10, {Status::playing, 16 * s + 1}, 105 * s, false, true},
      {playing_at_10, {Status::playing, 14 * s - 1}, 105 * s, false, true},
      {playing_at_10, {Status::paused, 15 * s + 300'000}, 105 * s, false, false},
      {playing_at_10, {Status::playing, 0}, 140 * s, false, true},  // a restart
      // Paused: it stays where it was, however long ago.
      {paused_at_10, {Status::paused, 10 * s}, 500 * s, false, false},
      {paused_at_10, {Status::playing, 10 * s + 500'000}, 500 * s, false, false},
      {paused_at_10, {Status::paused, 40 * s}, 101 * s, false, true},
      // A new track, the first report and a start after a stop count from 0.
      {playing_at_10, {Status::playing, 300'000}, 300 * s, true, false},
      {playing_at_10, {Status::playing, 30 * s}, 101 * s, true, true},
      {std::nullopt, {Status::playing, 1'500'000}, 0, false, true},
      {std::nullopt, {Status::paused, 900'000}, 0, false, false},
      {stopped, {Status::playing, 20 * s}, 200 * s, false, true},
      // Stopping is no jump.
      {playing_at_10, {Status::stopped, 0}, 300 * s, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media::is_jump(c.last, c.next, c.now_us, c.new_track), c.jump)
        << (c.last ? c.last->playback.position_us : -1) << " -> " << c.next.position_us << " at " << c.now_us;
  }
}

TEST(Microseconds, OverflowIsClamped) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(media::ms_to_us(0), 0);
  EXPECT_EQ(media::ms_to_us(200000), 200'000'000);
  EXPECT_EQ(media::ms_to_us(kMax / 1000), kMax / 1000 * 1000);
  EXPECT_EQ(media::ms_to_us(kMax / 1000 + 1), kMax);
  EXPECT_EQ(media::ms_to_us(std::numeric_limits<std::uint64_t>::max()), kMax);
}

// A service that records what it is handed, and can refuse.
class FakeControls final : public media::Controls {
 public:
  struct Log {
    std::vector<media::Metadata> metadata;
    std::vector<media::Playback> playback;
  };
  FakeControls(Log& log, std::optional<std::string> metadata_error = {}, std::optional<std::string> playback_error = {})
      : log_(log), metadata_error_(std::move(metadata_error)), playback_error_(std::move(playback_error)) {}
  std::optional<std::string> set_metadata(media::Metadata m) override {
    if (metadata_error_) return metadata_error_;
    log_.metadata.push_back(std::move(m));
    return std::nullopt;
  }
  std::optional<std::string> set_playback(media::Playback p) override {
    if (playback_error_) return playback_error_;
    log_.playback.push_back(p);
    return std::nullopt;
  }

 private:
  Log& log_;
  std::optional<std::string> metadata_error_, playback_error_;
};

media::NowPlaying track(bool playing, std::string artist = "Band", std::optional<std::string> album = std::nullopt) {
  return media::NowPlaying{"Song", std::move(artist), std::move(album), std::nullopt, playing, 1500, 200000};
}

TEST(MediaCommands, HandTheTrackAndStatusToTheService) {
  media::MediaState state;
  EXPECT_EQ(media::media_update(track(true), state), std::nullopt);  // no handle: nothing to hand over
  EXPECT_EQ(media::media_clear(state), std::nullopt);

  FakeControls::Log log;
  media::install(state, std::make_unique<FakeControls>(log));
  EXPECT_EQ(media::media_update(track(true, ""), state), std::nullopt);
  EXPECT_EQ(media::media_update(track(false, "Band", "Record"), state), std::nullopt);
  EXPECT_EQ(media::media_clear(state), std::nullopt);
  ASSERT_EQ(log.metadata.size(), 2u);  // media_clear keeps the metadata
  EXPECT_EQ(log.metadata[0], (media::Metadata{"Song", std::nullopt, "", std::nullopt, 200'000'000}));
  EXPECT_EQ(log.metadata[1].album, "Record");
  EXPECT_EQ(log.playback, (std::vector<media::Playback>{{media::Status::playing, 1'500'000},
                                                        {media::Status::paused, 1'500'000},
                                                        {media::Status::stopped, 0}}));
}

TEST(MediaCommands, AFailedMetadataHandOverLeavesTheStatus) {
  media::MediaState state;
  FakeControls::Log log;
  media::install(state, std::make_unique<FakeControls>(log, "the media controls' thread has ended"));
  EXPECT_EQ(media::media_update(track(true), state), "the media controls' thread has ended");
  EXPECT_TRUE(log.playback.empty());
  media::install(state, std::make_unique<FakeControls>(log, std::nullopt, "the media controls' thread is not running"));
  EXPECT_EQ(media::media_update(track(true), state), "the media controls' thread is not running");
  EXPECT_EQ(log.metadata.size(), 1u);
  EXPECT_EQ(media::media_clear(state), "the media controls' thread is not running");
}

}  // namespace
