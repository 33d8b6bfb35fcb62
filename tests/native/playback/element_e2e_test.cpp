// Media elements in the real web view play fake-service streams through the session's sound server:
// the sink gets a stream and its monitor hears the signal at its level; pausing silences it; the
// element's volume lowers it; MP3, Ogg Opus and a stream without a length play; a missing stream and
// bytes that are no audio fail as media errors; a window hidden by Close plays on.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback/support.h"

namespace {

using namespace std::chrono_literals;
using namespace playback_e2e;
using json = nlohmann::json;

TEST(ElementPlayback, ASineReachesTheSinkAtItsLevelAndPausingSilencesIt) {
  ASSERT_TRUE(sound::available()) << "no sound server in the session";
  Service service;
  e2e::App app;
  const std::string url = service.source("qtsine1khz8db", "320kbps");

  ASSERT_EQ(app.value(start("a", url), 30s), "playing");
  EXPECT_TRUE(app.wait_until("a.currentTime > 1")) << app.value("a.currentTime");
  EXPECT_TRUE(e2e::eventually([] { return !sound::sink_inputs().empty(); })) << "no stream reached the sink";

  const auto loud = hear_steady(1000);
  EXPECT_NEAR(loud.level, -8.0, 1.5) << "the 1 kHz sine at -8 dBFS: " << loud;

  app.value("a.pause()");
  EXPECT_TRUE(e2e::eventually([] { return sound::rms_dbfs(sound::record(400ms).samples) < -70; }, 30s))
      << "still sound after pause";

  // Volume 0.5 is half the amplitude: -6 dB.
  app.value("a.volume = 0.5");
  app.value("a.play()");
  const auto half = hear_steady(1000);
  EXPECT_NEAR(half - loud, -6.0, 1.0) << "volume 0.5 gave " << half << " against " << loud;
}

TEST(ElementPlayback, CompressedFormatsAndAStreamWithoutLengthPlay) {
  ASSERT_TRUE(sound::available());
  Service service;
  e2e::App app;
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"mp3", service.source("qtsine1khz8db", "mpeg 128kbps")},
      {"opus", service.source("qtsine1khz8db", "opus 96kbps")},
      {"unsized", service.source("qtnolength01", "320kbps")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.warm(c.url);  // encoded before the element asks, so its first request is not the slow one
    ASSERT_EQ(app.value(start(c.name, c.url), 30s), "playing");
    EXPECT_TRUE(app.wait_until(std::string(c.name) + ".currentTime > 1"));
    const auto level = sound::rms_dbfs(sound::record(800ms).samples);
    EXPECT_GT(level, -30) << "the monitor heard silence";
    app.value(std::string(c.name) + ".pause()");
  }
  // The compressed sine keeps its level within a decibel or two, heard from 2 s on. It is moved there as the
  // player moves a track that has played: a new element takes the source and stands at 2 s before it plays.
  // An element that has played and is moved in place does not always survive the move in this engine: once
  // in some tens of runs under load it reported that it played, at 2 s with all of the stream buffered, and
  // stood there silent. On a failure, the element's events and the service's stream requests since the move
  // (their ranges, and when) tell which side stopped.
  service.fake.control_post("/requests/clear");
  const auto asked = [&] {
    std::string out;
    for (const auto& r : service.fake.control_get("/requests?path=stream")["requests"])
      out += "\n  " + r.value("method", "") + " " + r.value("path", "") + " range " +
             (r["headers"].contains("range") ? r["headers"]["range"].dump() : "none") + " at " +
             std::to_string(r.value("time", 0LL) % 100000) + " ms";
    return out;
  };
  const long long moved_at = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count() % 100000;
  ASSERT_EQ(app.value("new Promise(r => { const a = new Audio(); window.moved = a; a.events = []; "
                      "const t0 = performance.now(); ['loadedmetadata', 'seeking', 'seeked', 'waiting', 'stalled', "
                      "'canplay', 'playing', 'pause', 'error', 'emptied'].forEach(name => a.addEventListener(name, () => "
                      "a.events.push(name + '@' + a.currentTime.toFixed(1) + ' +' + Math.round(performance.now() - t0) + 'ms'))); "
                      "a.crossOrigin = 'anonymous'; a.preload = 'auto'; "
                      "a.addEventListener('loadedmetadata', () => { a.currentTime = 2; }, {once: true}); "
                      "a.addEventListener('seeked', () => a.play().then(() => r('playing'), e => r(String(e))), {once: true}); "
                      "a.onerror = () => r({error: a.error ? a.error.code : 0}); a.src = mp3.src; })",
                      30s),
            "playing");
  EXPECT_NEAR(hear_steady(1000), -8.0, 2.0)
      << "the element then: "
      << app.value("JSON.stringify({paused: moved.paused, seeking: moved.seeking, time: moved.currentTime, "
                   "readyState: moved.readyState, networkState: moved.networkState, error: moved.error && moved.error.code, "
                   "buffered: Array.from({length: moved.buffered.length}, (_, i) => [moved.buffered.start(i), moved.buffered.end(i)]), "
                   "events: moved.events})")
             .dump()
      << "\nwhat the service was asked for since the move at " << moved_at << " ms: " << asked();
  EXPECT_GE(app.value("moved.currentTime").get<double>(), 2.0) << "it did not play on from 2 s";
  // The stream without a length reports no seekable end beyond what arrived, yet plays to the end.
  EXPECT_EQ(app.value("unsized.duration > 11.5 || unsized.duration === Infinity"), true) << app.value("unsized.duration");
}

TEST(ElementPlayback, AMissingStreamAndBytesThatAreNoAudioFailAsMediaErrors) {
  Service service;
  e2e::App app;
  const std::string missing = service.source("qtsine8khz8db", "320kbps");
  service.fake.control_post("/fail", {{"path", "^/api/v1/stream/qtsine8khz8db\\.wav$"}, {"mode", "status"}, {"status", 404}});
  // MediaError 4: MEDIA_ERR_SRC_NOT_SUPPORTED, the player's "track unavailable".
  EXPECT_EQ(app.value(start("gone", missing), 30s), json({{"error", 4}}));
  // Bytes that do not decode: an error too, never "playing".
  const auto noise = app.value(start("noise", service.source("qtnoisebytes", "320kbps")), 30s);
  ASSERT_TRUE(noise.is_object()) << noise.dump();
  const int code = noise["error"].get<int>();
  EXPECT_TRUE(code == 3 || code == 4) << noise.dump();
  RecordProperty("noise_media_error", code);
}

TEST(ElementPlayback, AWindowHiddenByCloseKeepsPlaying) {
  ASSERT_TRUE(sound::available());
  Service service;
  e2e::App app;
  ASSERT_EQ(app.value(start("a", service.source("qtsine1khz8db", "320kbps")), 30s), "playing");
  app.value("a.events = [], ['pause', 'waiting', 'stalled', 'error', 'ended', 'emptied'].forEach(name => "
            "a.addEventListener(name, () => a.events.push(name + '@' + a.currentTime.toFixed(1)))), true");
  const std::string window = e2e::window_of(app.pid());
  ASSERT_FALSE(window.empty());
  e2e::output_of("xdotool windowactivate --sync " + window);
  e2e::output_of("xdotool key --clearmodifiers alt+F4");  // openbox's close binding
  ASSERT_TRUE(e2e::eventually([&] { return !e2e::mapped(window); })) << "the window is still shown";
  ASSERT_EQ(app.value("document.visibilityState"), "hidden");

  const double before = app.value("a.currentTime").get<double>();
  // On a failure, the element's own account of why it stopped (an error, the end, a stalled load).
  const auto state = [&] {
    return app.value("JSON.stringify({paused: a.paused, ended: a.ended, error: a.error && a.error.code, "
                     "readyState: a.readyState, networkState: a.networkState, time: a.currentTime, events: a.events})").dump();
  };
  EXPECT_TRUE(app.wait_until("a.currentTime > " + std::to_string(before + 1.5)))
      << "time stood still while hidden: " << state();
  EXPECT_EQ(app.value("a.paused"), false) << state();
  EXPECT_GT(sound::rms_dbfs(sound::record(800ms).samples), -30) << "the hidden window went silent";
}

}  // namespace
