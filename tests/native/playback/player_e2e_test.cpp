// The app's own player in the real window, signed in as the demo account against the fake service, heard
// through the session's sound server: a restored queue starts on the desktop's Play command (lookup and
// stream requests, time running, a stream in the sink, sound at the monitor) and advances by itself,
// with and without a crossfade; media commands; pause, volume and an equaliser preset heard at the
// monitor; a missing stream and bytes that are no audio are skipped; MP3 and Ogg Opus play; a window
// hidden by Close plays on and advances, and one unmapped from outside as its song waits for its stream
// plays on; the program's media player on the bus carries the track; a Next that fails with the service
// gone leaves nothing sounding; a Next is heard at once while the next song's lookup hangs; a player that
// failed on a service answering 503 or hanging plays again by itself once the service is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "e2e_support/bus.h"
#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback/support.h"

namespace {

using namespace std::chrono_literals;
using namespace playback_e2e;
using json = nlohmann::json;

const std::string kPlayer = "__QUORVANE_TEST__.player.getState()";

// A value of the player's state, as JavaScript.
std::string state(const std::string& expr) { return "(s => " + expr + ")(" + kPlayer + ")"; }

struct Player {
  Service& service;
  e2e::App app;

  explicit Player(Service& s, const json& preferences = json::object()) : service(s) {
    if (!preferences.empty()) {
      auto a = e2e::http("PATCH", service.fake.origin() + "/api/v1/me", preferences.dump(),
                         {"content-type: application/json", "authorization: Bearer " + service.token});
      EXPECT_EQ(a.status, 200) << a.body;
    }
    auto status = app.value(
        "__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'})");
    EXPECT_EQ(status["signedIn"], true) << status.dump();
  }

  // The wire form of a track, as the page's lists hold it.
  json track(const std::string& id) {
    auto a = e2e::http("GET", service.fake.origin() + "/api/v1/tracks/" + id, {},
                       {"authorization: Bearer " + service.token});
    return json::parse(a.body, nullptr, false)["track"];
  }

  // Remembers `tracks` as the queue (the first current) and opens the signed-in page, which restores it
  // without playing. The page before the load is at /home too, and on a busy machine it can restore the
  // same queue as its sign-in ends: it is marked, so that only the new page is waited for. That page also
  // saves its own queue as it goes (an empty one is forgotten), so the queue is written as it unloads,
  // after its own handlers have run.
  void restore(const std::vector<std::string>& ids) {
    json items = json::array();
    for (size_t i = 0; i < ids.size(); ++i)
      items.push_back({{"uid", "q" + std::to_string(i)}, {"source", "context"}, {"track", track(ids[i])},
                       {"addedByUserId", nullptr}});
    app.value("(window.__replaced = true, addEventListener('unload', () => { localStorage.setItem('quorvane:queue', " +
              json(items.dump()).dump() +
              "); localStorage.setItem('quorvane:queueIndex', '0'); localStorage.setItem('quorvane:progress', '0'); }), "
              "setTimeout(() => location.assign('/home'), 0), true)");
    ASSERT_TRUE(app.wait_until("!window.__replaced && location.pathname === '/home' && "
                               "document.readyState === 'complete' && window.__QUORVANE_TEST__ && " +
                                   state("s.queue.length === " + std::to_string(ids.size()) + " && s.nowPlaying"),
                               60s))
        << app.eval(state("({queue: s.queue.length, now: s.nowPlaying})")).dump();
    EXPECT_EQ(app.value(state("s.isPlaying")), false) << "a restored queue waits for Play";
    keep_events();
  }

  // Keeps what the engine's two elements report from here on, for failure messages: seconds, element
  // ("*" while it is the active one), event and the element's time; and the page's visibility and the
  // sound graph's state as they change, which the engine's own pauses and stalls follow.
  void keep_events() {
    app.value(R"((e => {
      window.__elementEvents = [];
      const since = performance.now();
      const names = ['play', 'playing', 'pause', 'waiting', 'stalled', 'seeking', 'seeked', 'emptied', 'loadstart',
                     'loadedmetadata', 'canplay', 'error', 'ended', 'abort'];
      const at = () => ((performance.now() - since) / 1000).toFixed(2) + ' ';
      [e.getActiveAudio(), e.getInactiveAudio()].forEach((a, i) => names.forEach(name => a.addEventListener(name, () =>
        window.__elementEvents.push(at() + 'AB'[i] + (a === e.getActiveAudio() ? '*' : '') + ' ' + name + ' @' +
          a.currentTime.toFixed(1)))));
      document.addEventListener('visibilitychange', () => window.__elementEvents.push(at() + 'page ' + document.visibilityState));
      if (e.ctx) e.ctx.addEventListener('statechange', () => window.__elementEvents.push(at() + 'graph ' + e.ctx.state));
      return true;
    })(__QUORVANE_TEST__.engine()))");
  }
  std::string events() { return app.eval("window.__elementEvents.join('\\n')").dump(); }

  // Sends a media command as the desktop's media keys and MPRIS player do.
  void command(const json& payload) {
    auto r = app.value("__SHELL_INTERNALS__.invoke('plugin:event|emit', {event: 'quorvane://media-command', payload: " +
                       payload.dump() + "}).then(() => true, e => String(e))");
    EXPECT_EQ(r, true) << payload.dump();
  }

  // Play, as the desktop's Play button sends it: it is not a click in the page, and it plays all the same.
  bool press_play(double past_seconds = 0.5) {
    command({{"action", "play"}});
    return playing_past(past_seconds);
  }

  // Restores `ids` and plays the first of them, heard at the monitor.
  bool play_heard(const std::vector<std::string>& ids) {
    restore(ids);
    if (!press_play(1)) return false;
    const auto heard = hear_steady(800);
    EXPECT_GT(heard, -30) << "the first song is not heard; " << describe();
    return heard > -30;
  }

  std::string now_playing() { return app.value(state("s.nowPlaying ? s.nowPlaying.id : ''")); }
  bool playing_past(double seconds) {
    if (app.wait_until(state("s.isPlaying && s.progress > " + std::to_string(seconds * 1000)), 60s)) return true;
    std::cout << "not playing: " << describe() << "\n";
    return false;
  }
  // The sound graph's state, the page's visibility and the engine's two media elements (the one playing
  // first), for failure messages.
  std::string elements() {
    // The graph's time; each element's gain and the loudest sample its tap (before the gain) holds; the
    // loudest sample past the effects, before the normaliser and the limiter, and the gains around them.
    return app.eval("(e => ({graph: e.ctx && e.ctx.state, graphTime: e.ctx && e.ctx.currentTime, page: "
                    "document.visibilityState, elements: [e.getActiveAudio(), e.getInactiveAudio()].map(a => { "
                    "const c = [e.nodes.A, e.nodes.B].find(n => n.audio === a); const t = c && c.tap; "
                    "const s = new Float32Array(t ? t.fftSize : 0); if (t) t.getFloatTimeDomainData(s); "
                    "return {src: a.getAttribute('src'), paused: a.paused, time: a.currentTime, volume: a.volume, "
                    "ready: a.readyState, network: a.networkState, gain: c && c.gain && c.gain.gain.value, "
                    "peak: s.reduce((m, x) => Math.max(m, Math.abs(x)), 0)}; }), chain: (c => { if (!c) return null; "
                    "const s = new Float32Array(c.analyser.fftSize); c.analyser.getFloatTimeDomainData(s); return {peak: "
                    "s.reduce((m, x) => Math.max(m, Math.abs(x)), 0), input: c.input.gain.value, makeup: "
                    "c.levelerMakeup.gain.value, normalizer: c.normalizer.gain.value}; })(e.chain)}))"
                    "(__QUORVANE_TEST__.engine())")
        .dump();
  }
  // What the player is doing, for failure messages.
  std::string describe() {
    return app.eval(state("({now: s.nowPlaying && s.nowPlaying.id, playing: s.isPlaying, status: s.status, "
                          "progress: s.progress, error: s.error && s.error.code})"))
        .dump() + "\nelements: " + elements() + "\ntheir events: " + events() + "\nsink inputs:\n" +
        sound::sink_input_details();
  }
};

// Requests of the fake service's log whose path matches.
json requests(Service& service, const std::string& path) {
  auto log = service.fake.control_get("/requests?path=" + path);
  return log.contains("requests") ? log["requests"] : json::array();
}

TEST(PlayerPlayback, ARestoredQueueStartsOnPlayAndAdvancesWithoutACrossfade) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service, {{"crossfadeSeconds", 0}});
  p.restore({"qtshortmp3", "qtshortopus"});  // 8 s each: MP3, then Ogg Opus
  service.warm(service.source("qtshortmp3", "128kbps"));
  service.warm(service.source("qtshortopus", "96kbps"));

  ASSERT_TRUE(p.press_play(1));
  EXPECT_TRUE(e2e::eventually([] { return !sound::sink_inputs().empty(); })) << "no stream reached the sink";
  EXPECT_GT(hear_steady(800), -30) << "the first track is not heard";

  // At its end the next item (Ogg Opus) plays by itself, and is heard.
  ASSERT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtshortopus' && s.isPlaying"), 60s))
      << p.now_playing();
  ASSERT_TRUE(p.playing_past(1));

  // The page looked both tracks up (the lookup route's query names the track) and asked for both streams.
  std::string looked_up;
  for (const auto& r : requests(service, "songs$")) looked_up += r["query"].dump();
  EXPECT_NE(looked_up.find("qtshortmp3"), std::string::npos) << looked_up;
  EXPECT_NE(looked_up.find("qtshortopus"), std::string::npos) << looked_up;
  EXPECT_FALSE(requests(service, "^/api/v1/stream/qtshortmp3\\.mp3$").empty());
  EXPECT_FALSE(requests(service, "^/api/v1/stream/qtshortopus\\.opus$").empty());

  // Pause, then seeks: one without a whole, non-negative position does nothing; one with it moves there.
  p.command({{"action", "pause"}});
  ASSERT_TRUE(p.app.wait_until(state("!s.isPlaying"))) << p.describe();
  const auto nonce = p.app.value(state("s.seekNonce"));
  p.command({{"action", "seek"}});
  p.command({{"action", "seek"}, {"positionMs", -5}});
  p.command({{"action", "seek"}, {"positionMs", "3000"}});
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(p.app.value(state("s.seekNonce")), nonce);
  p.command({{"action", "seek"}, {"positionMs", 3000}});
  EXPECT_TRUE(p.app.wait_until(state("Math.abs(s.progress - 3000) < 1000"))) << p.describe();
}

// What a recording across a hand-over from 1 kHz to 8 kHz holds, a tenth of a second a letter: "1" or "8"
// for one tone alone, "B" for both at once, "." for neither.
std::string tones(const sound::Recording& r) {
  const auto low = sound::tone_envelope(r, 1000, 100ms), high = sound::tone_envelope(r, 8000, 100ms);
  std::string heard;
  for (size_t i = 0; i < low.size(); ++i) {
    const bool one = low[i] > -40, eight = high[i] > -40;
    heard += one && eight ? 'B' : one ? '1' : eight ? '8' : '.';
  }
  return heard;
}

// Seconds in which both tones are heard at once.
double overlap(const std::string& tones) { return std::count(tones.begin(), tones.end(), 'B') / 10.0; }

// Recorded from before the crossfade would start until the second track has played past its length, however
// long a loaded machine takes to get there. One case for each crossfade length (seconds).
class Crossfade : public ::testing::TestWithParam<int> {};

TEST_P(Crossfade, OverlapsTheTracksForItsLength) {
  const int seconds = GetParam();
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service, {{"crossfadeSeconds", seconds}});
  p.restore({"qtsine1khz8db", "qtsine8khz8db"});
  ASSERT_TRUE(p.press_play());
  p.command({{"action", "seek"}, {"positionMs", 20000}});
  ASSERT_TRUE(p.app.wait_until(state("s.progress > 20500 && s.progress < 24000"), 30s)) << p.describe();
  sound::Recorder recorder;
  ASSERT_TRUE(recorder.started()) << "the monitor gave no sound";
  // The first track is 30 s long: the recording must start before a crossfade (and its lead) begins.
  ASSERT_EQ(p.app.value(state("s.nowPlaying.id === 'quorvane:track:qtsine1khz8db' && s.progress < 25500")), true)
      << p.describe();
  ASSERT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine8khz8db' && s.isPlaying && s.progress > " +
                                     std::to_string(seconds * 1000 + 1500)),
                               90s))
      << p.describe();
  const auto heard = recorder.stop();
  const std::string timeline = tones(heard);
  const double both = overlap(timeline);
  std::cout << "crossfade " << seconds << " s: both tones heard for " << both << " s of " << heard.seconds() << " s\n";
  EXPECT_NEAR(both, seconds, 0.5) << "heard, a tenth of a second a letter: " << timeline;
}

INSTANTIATE_TEST_SUITE_P(PlayerPlayback, Crossfade, ::testing::Values(0, 3));

TEST(PlayerPlayback, MediaCommandsPauseVolumeAndAnEqualiserPresetAreHeard) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service);
  p.restore({"qtsine1khz8db", "qtsine60hz8db", "qtsine8khz8db"});
  p.app.value("(" + kPlayer + ".setVolume(1), true)");
  ASSERT_TRUE(p.press_play(1));
  const auto full = hear_steady(800);
  EXPECT_NEAR(full.level, -8, 2) << "the 1 kHz sine at full volume: " << full << "; " << sound::sink_inputs().size()
                           << " streams in the sink; " << p.describe();

  p.command({{"action", "pause"}});
  ASSERT_TRUE(p.app.wait_until(state("!s.isPlaying")));
  EXPECT_TRUE(e2e::eventually([] { return sound::rms_dbfs(sound::record(400ms).samples) < -70; }, 30s))
      << "sound after pause";

  // A seek without a position does nothing; one with a position moves there.
  const auto nonce = p.app.value(state("s.seekNonce"));
  p.command({{"action", "seek"}});
  p.command({{"action", "seek"}, {"positionMs", -5}});
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(p.app.value(state("s.seekNonce")), nonce);
  p.command({{"action", "seek"}, {"positionMs", 10000}});
  EXPECT_TRUE(p.app.wait_until(state("Math.abs(s.progress - 10000) < 1500")));

  // Volume 0.5: 6 dB lower.
  p.app.value("(" + kPlayer + ".setVolume(0.5), true)");
  p.command({{"action", "toggle"}});
  ASSERT_TRUE(p.app.wait_until(state("s.isPlaying && s.progress > 10500"), 30s)) << p.describe();
  const auto half = hear_steady(800);
  std::cout << "1 kHz: volume 1 " << full.level << " dBFS, volume 0.5 " << half.level << " dBFS\n";
  EXPECT_NEAR(half - full, -6, 1) << "volume 0.5: " << half << " against " << full << "; " << sound::sink_inputs().size() << " streams in the sink; " << p.describe();
  // Volume 0 is silence: nothing of the element reaches the sink beside the graph.
  p.app.value("(" + kPlayer + ".setVolume(0), true)");
  EXPECT_TRUE(e2e::eventually([] { return sound::rms_dbfs(sound::record(400ms).samples) < -70; }, 10s))
      << "sound at volume 0; " << p.elements();
  EXPECT_EQ(p.app.value(state("s.isPlaying")), true) << p.describe();
  p.app.value("(" + kPlayer + ".setVolume(1), true)");

  // Next: the 60 Hz sine; the "Bass reducer" preset lowers it by at least 6 dB.
  p.command({{"action", "next"}});
  ASSERT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine60hz8db' && s.isPlaying && s.progress > 500"), 30s));
  // The 60 Hz level at the monitor, a tenth of a second at a time over 1.5 s, and their median: on a loaded
  // machine the sink's stream drops out for moments, and each drop-out then lowers only its own tenth. It
  // is taken once two readings in a row agree: the song's start (which the page's time runs ahead of) and
  // the filters' ramps are over by then.
  auto hum = [] {
    hear_steady(300);
    double last = -200;
    std::vector<double> tenths;
    for (int i = 0; i < 10; ++i) {
      tenths = sound::tone_envelope(sound::record(1500ms), 60, 100ms);
      const double level = sound::median(tenths);
      if (level > -60 && std::abs(level - last) < 0.5) return level;
      last = level;
    }
    std::string heard;
    for (double tenth : tenths) heard += " " + std::to_string(static_cast<int>(std::lround(tenth)));
    std::cout << "60 Hz never steady; the last reading's tenths:" << heard << "\n";
    return last;
  };
  const double flat = hum();
  EXPECT_NEAR(flat, -8, 2) << "the 60 Hz sine at full volume after Next; " << p.describe();
  p.app.value("(__QUORVANE_TEST__.soundSettings.getState().applyPreset('bass-reducer'), true)");
  const double reduced = hum();
  std::cout << "60 Hz: flat " << flat << " dBFS, bass reducer " << reduced << " dBFS\n";
  EXPECT_LE(reduced, flat - 6);

  // Previous, seconds into a track, starts it again; at its start it goes back. Stop pauses.
  p.command({{"action", "previous"}});
  EXPECT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine60hz8db' && s.progress < 2500")))
      << p.describe();
  p.command({{"action", "previous"}});
  EXPECT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine1khz8db'"))) << p.describe();
  p.command({{"action", "stop"}});
  EXPECT_TRUE(p.app.wait_until(state("!s.isPlaying")));
}

TEST(PlayerPlayback, AMissingStreamAndBytesThatAreNoAudioAreSkipped) {
  Service service;
  Player p(service);
  service.fake.control_post("/fail", {{"path", "^/api/v1/stream/qtsine8khz8db\\.wav$"}, {"mode", "status"}, {"status", 404}});
  p.restore({"qtsine8khz8db", "qtnoisebytes", "qtsine1khz8db"});
  p.command({{"action", "play"}});
  // Both broken tracks give way to the third; nothing is left showing an error once it plays.
  ASSERT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine1khz8db'"), 90s)) << p.describe();
  ASSERT_TRUE(p.press_play());
  EXPECT_EQ(p.app.value(state("s.error")), nullptr);
  EXPECT_FALSE(requests(service, "^/api/v1/stream/qtnoisebytes\\.wav$").empty()) << "the bytes were never asked for";
  const auto toasts = p.app.value("JSON.stringify(__QUORVANE_TEST__.ui.getState())");
  std::cout << "notices: " << toasts << "\n";
}

TEST(PlayerPlayback, AHiddenWindowPlaysOnAndAdvancesAndTheBusShowsTheTrack) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service);
  p.restore({"qtshortmp3", "qtsine1khz8db"});
  service.warm(service.source("qtshortmp3", "128kbps"));
  ASSERT_TRUE(p.press_play());

  // The program's own media player carries the track.
  const std::string ours = "org.mpris.MediaPlayer2.quorvane";
  EXPECT_TRUE(e2e::eventually([&] { return mpris_property(ours, "Metadata").find("'Short MP3 Tone'") != std::string::npos; }))
      << mpris_property(ours, "Metadata");
  EXPECT_NE(mpris_property(ours, "Metadata").find("'Test Signals'"), std::string::npos) << mpris_property(ours, "Metadata");

  const std::string window = e2e::window_of(p.app.pid());
  ASSERT_FALSE(window.empty());
  e2e::output_of("xdotool windowactivate --sync " + window);
  e2e::output_of("xdotool key --clearmodifiers alt+F4");
  ASSERT_TRUE(e2e::eventually([&] { return !e2e::mapped(window); }));
  EXPECT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine1khz8db' && s.isPlaying && s.progress > 1000"), 60s))
      << p.now_playing();
}

// Unmapped by another program (a window manager or a pager; here xdotool), the window's page counts itself
// hidden and its song plays on. It is unmapped in the moment that asks most of the player: the song has
// started and waits for its stream (its first answer comes in pieces seconds apart), not heard yet, when
// the web engine pauses an element whose page goes hidden.
TEST(PlayerPlayback, AWindowUnmappedFromOutsidePlaysOnWithItsPageHidden) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service);
  service.fake.control_post("/fail", {{"path", "^/api/v1/stream/qtsine1khz8db"}, {"mode", "slow-body"},
                                      {"delayMs", 3000}, {"times", 1}});
  p.restore({"qtsine1khz8db"});
  const std::string window = e2e::window_of(p.app.pid());
  ASSERT_FALSE(window.empty());
  p.command({{"action", "play"}});
  ASSERT_TRUE(p.app.wait_until(state("s.isPlaying") + " && (a => !a.paused && a.readyState >= 1 && a.readyState < 3)"
                               "(__QUORVANE_TEST__.engine().getActiveAudio())", 30s))
      << "the song never waited for its stream; " << p.describe();
  e2e::output_of("xdotool windowunmap --sync " + window);
  ASSERT_TRUE(p.app.wait_until("document.visibilityState === 'hidden'")) << "the page still counts itself shown";
  EXPECT_TRUE(p.app.wait_until(state("s.isPlaying && s.progress > 4000"), 60s)) << p.describe();
  e2e::output_of("xdotool windowmap --sync " + window);
  EXPECT_TRUE(p.app.wait_until("document.visibilityState === 'visible'"));
}

// What sounds is the track the bar shows: when the service stops answering mid-song (every new request
// refused; the song that plays has its stream already), a Next whose start fails leaves the bar on the next
// track, not playing, and the song before it stops within a second instead of playing on under it; nothing
// sounds afterwards either.
TEST(PlayerPlayback, ANextThatFailsWithTheServiceGoneStopsTheSongBeforeIt) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service);
  ASSERT_TRUE(p.play_heard({"qtsine1khz8db", "qtsine8khz8db"}));

  for (const char* path : {"^/api/v1/stream/qtsine8khz8db", "health", "songs"})
    service.fake.control_post("/fail", {{"path", path}, {"mode", "reset"}});
  p.command({{"action", "next"}});
  ASSERT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine8khz8db'"), 5s)) << p.describe();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(sound::rms_dbfs(sound::record(500ms).samples), -70) << "the song before plays on; " << p.describe();
  ASSERT_TRUE(p.app.wait_until(state("!s.isPlaying && s.error !== null"), 30s)) << p.describe();
  EXPECT_LT(sound::rms_dbfs(sound::record(1000ms).samples), -70) << "sound once the start failed; " << p.describe();
}

// A skip is heard at once, whatever the next song's lookup does. The service stalls (every request hangs;
// the song that plays has its stream already) and a song is queued next, so that its lookup hangs too (the
// song after the first one was looked up ahead, before the stall). Next shows that song loading, and the
// song before it falls silent within 1.5 s, though its crossfade is 5 s long. What the sink hears after
// Next is printed, a quarter of a second a figure.
TEST(PlayerPlayback, ASkipIsHeardAtOnceWhileTheNextSongsLookupHangs) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service, {{"crossfadeSeconds", 5}});
  ASSERT_TRUE(p.play_heard({"qtsine1khz8db", "qtsine8khz8db", "qtsine60hz8db"}));
  const auto ms_now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };

  // How long the sink takes to fall silent after a Pause, which stops the song at once: its output runs
  // behind the page by a moment, longer on a loaded machine. The skip is given as long, and 1.5 s at least.
  long long pause_heard = 0;
  {
    sound::Recorder recorder;
    ASSERT_TRUE(recorder.started()) << "the monitor gave no sound";
    const auto recording = ms_now();
    p.command({{"action", "pause"}});
    const auto sent = ms_now() - recording;
    ASSERT_TRUE(p.app.wait_until(state("!s.isPlaying")));
    std::this_thread::sleep_for(3s);
    const auto levels = sound::envelope(recorder.stop(), 100ms);
    size_t silent = levels.size();
    while (silent > 0 && levels[silent - 1] < -70) --silent;
    ASSERT_LT(silent + 10, levels.size()) << "the song plays on after Pause; " << p.describe();
    pause_heard = static_cast<long long>(silent) * 100 - sent;
  }
  const double position = p.app.value(state("s.progress"));
  p.command({{"action", "play"}});
  ASSERT_TRUE(p.playing_past(position / 1000 + 1));
  EXPECT_GT(hear_steady(800), -30) << "the first song is not heard again; " << p.describe();

  service.fake.control_post("/fail", {{"path", ".*"}, {"mode", "stall"}});
  p.app.value("(s => (s.addToQueue(s.queue[2].track), true))(" + kPlayer + ")");
  // The page notes (its clock is the test's) when the bar shows the next song and when an element pauses.
  p.app.value("(() => { window.__skip = {}; const t = __QUORVANE_TEST__; t.player.subscribe(s => { "
              "if (s.nowPlaying && s.nowPlaying.id === 'quorvane:track:qtsine60hz8db') window.__skip.shown ??= Date.now(); }); "
              "const e = t.engine(); [e.getActiveAudio(), e.getInactiveAudio()].forEach(a => a.addEventListener('pause', "
              "() => { window.__skip.paused ??= Date.now(); })); return true; })()");
  sound::Recorder recorder;
  ASSERT_TRUE(recorder.started()) << "the monitor gave no sound";
  const auto recording = ms_now();
  p.command({{"action", "next"}});
  const auto next_at = ms_now() - recording;
  EXPECT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine60hz8db' && s.isPlaying && "
                                     "s.status === 'loading'"), 5s))
      << p.describe();
  std::this_thread::sleep_for(4s);
  const auto levels = sound::envelope(recorder.stop(), 250ms);
  const auto page = p.app.value("window.__skip");
  const auto shown = page.value("shown", json(0)).get<long long>() - recording;
  const auto paused = page.value("paused", json(0)).get<long long>() - recording;
  // The first quarter of a second that begins that long after the bar showed the next song, and what follows.
  const size_t from = static_cast<size_t>((shown + std::max(1500LL, pause_heard + 500)) / 250) + 1;
  std::string heard;
  double loudest = -200;
  for (size_t i = 0; i < levels.size(); ++i) {
    heard += (i == 0 ? "" : " ") + std::to_string(std::lround(levels[i]));
    if (i >= from) loudest = std::max(loudest, levels[i]);
  }
  std::cout << "the sink after Next under a stall (dBFS a quarter of a second; Next sent at " << next_at
            << " ms, the bar showed the next song at " << shown << " ms, the element paused at " << paused
            << " ms; a Pause is heard after " << pause_heard << " ms): " << heard << "\n";
  ASSERT_GT(shown, 0) << page.dump();
  ASSERT_GT(levels.size(), from + 4) << heard;
  EXPECT_LT(loudest, -70) << "the song before plays on under the next one's title: " << heard << "; " << p.describe();
}

// "Trying again shortly" keeps its word. With a song playing, the service fails every request for 60 s
// (answering 503, or hanging); Next fails, and the player says why and waits, without asking the service
// for the song in a loop. Once the service answers again the next song plays by itself, without a press,
// and the notice is gone. The time from the service's return to sound is printed.
class ServiceBack : public ::testing::TestWithParam<std::string> {};

TEST_P(ServiceBack, ThePlayerPlaysAgainWithoutAPress) {
  const bool stall = GetParam() == "stall";
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service);
  ASSERT_TRUE(p.play_heard({"qtsine1khz8db", "qtsine8khz8db"}));

  json rule = {{"path", ".*"}, {"mode", stall ? "stall" : "status"}};
  if (!stall) rule["status"] = 503;
  service.fake.control_post("/fail", rule);
  const auto failed_at = std::chrono::steady_clock::now();
  p.command({{"action", "next"}});
  // A service that answers with failures is "temporarily unavailable"; one that does not answer at all
  // cannot be told from a lost network.
  const std::string notice = stall ? "You're offline. Reconnect to continue streaming."
                                   : "Playback is temporarily unavailable. Trying again shortly.";
  ASSERT_TRUE(p.app.wait_until(state("!s.isPlaying && s.status === 'error' && s.networkHold !== null && s.error && "
                                     "s.error.message === " + json(notice).dump()),
                               55s))
      << p.describe();
  const size_t lookups = requests(service, "songs$").size();
  std::this_thread::sleep_until(failed_at + 60s);
  EXPECT_EQ(requests(service, "songs$").size(), lookups) << "the song was looked up again while the service failed";
  EXPECT_EQ(p.app.value(state("s.nowPlaying.id + ' ' + s.isPlaying")), "quorvane:track:qtsine8khz8db false")
      << p.describe();

  sound::Recorder recorder;
  ASSERT_TRUE(recorder.started()) << "the monitor gave no sound";
  const auto recording = std::chrono::steady_clock::now();
  service.fake.control_post("/clear");
  const auto back = std::chrono::steady_clock::now() - recording;
  ASSERT_TRUE(p.app.wait_until(state("s.nowPlaying.id === 'quorvane:track:qtsine8khz8db' && s.isPlaying && "
                                     "s.status === 'playing' && s.progress > 1000 && s.error === null"),
                               90s))
      << p.describe();
  const auto tone = sound::tone_envelope(recorder.stop(), 8000, 100ms);
  const auto first = std::find_if(tone.begin(), tone.end(), [](double level) { return level > -40; });
  ASSERT_NE(first, tone.end()) << "the next song is not heard; " << p.describe();
  const double seconds = static_cast<double>(first - tone.begin()) / 10 -
                         std::chrono::duration_cast<std::chrono::milliseconds>(back).count() / 1000.0;
  std::cout << GetParam() << ": from the service's return to sound " << seconds << " s\n";
  RecordProperty("return_to_sound_ms", static_cast<int>(seconds * 1000));
}

INSTANTIATE_TEST_SUITE_P(PlayerPlayback, ServiceBack, ::testing::Values("503", "stall"),
                         [](const auto& info) { return info.param == "503" ? std::string("Status503") : info.param; });

// A desktop player's seek (playerctl, as a media widget's slider does) reaches the page, which reports the
// new position at once: the program's player announces the jump and shows the new position, also while
// paused, when no periodic report would ever come (the wait only allows for a loaded machine).
TEST(PlayerPlayback, ADesktopSeekIsAnnouncedAndShownAtOnce) {
  Service service;
  Player p(service);
  p.restore({"qtsine1khz8db"});  // 30 s, paused
  ASSERT_TRUE(e2e::eventually([] { return e2e::output_of("playerctl -p quorvane status") == "Paused"; }));
  bus::SignalLog log("org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2");
  e2e::output_of("playerctl -p quorvane position 20");
  std::vector<std::string> heard;
  EXPECT_TRUE(e2e::eventually([&] {
    for (auto& s : log.take()) heard.push_back(s);
    return std::find(heard.begin(), heard.end(), "Seeked 20000000") != heard.end();
  }, 30s)) << testing::PrintToString(heard) << "\n" << p.describe() << "\nmetadata: "
       << e2e::output_of("playerctl -p quorvane metadata");
  EXPECT_EQ(e2e::output_of("playerctl -p quorvane position"), "20.000000");
  EXPECT_TRUE(p.app.wait_until(state("s.progress === 20000 && !s.isPlaying")));
}

// The window has one media player on the bus, the program's: a desktop widget that asks plain playerctl
// (which picks the first player, or the one that plays) reads the truth signed in and idle, playing and
// paused, and its commands act on the page. While a song plays on, no player on the bus says the same
// thing again: the song's metadata is not sent anew.
TEST(PlayerPlayback, TheWindowsOnlyMediaPlayerTellsTheTruthIdlePlayingAndPaused) {
  ASSERT_TRUE(sound::available());
  Service service;
  Player p(service);
  p.restore({"qtsine1khz8db"});
  const auto listed = [] { return e2e::output_of("playerctl -l"); };
  const auto status = [] { return e2e::output_of("playerctl status"); };
  const auto figures = [&](const char* when) {
    const std::string l = listed(), st = status();
    std::cout << when << ": playerctl -l: [" << l << "]; playerctl status: " << st << "\n";
    RecordProperty(std::string("players_") + when, l + " / " + st);
  };

  // Signed in and idle: the restored song waits for Play.
  EXPECT_TRUE(e2e::eventually([&] { return status() == "Paused"; })) << status();
  figures("idle");
  EXPECT_EQ(listed(), "quorvane");

  bus::SignalLog log("", "/org/mpris/MediaPlayer2");  // every player's
  ASSERT_TRUE(p.press_play());
  EXPECT_TRUE(e2e::eventually([&] { return status() == "Playing"; })) << status() << "\n" << p.describe();
  std::this_thread::sleep_for(2s);  // the engine would have published its player by now
  figures("playing");
  EXPECT_EQ(listed(), "quorvane");
  log.take();
  std::this_thread::sleep_for(10s);
  const auto heard = log.take();
  const auto count = [&](const std::string& what) {
    return std::count_if(heard.begin(), heard.end(), [&](const std::string& s) { return s.find(what) != std::string::npos; });
  };
  std::cout << "signals in 10 s of playing: " << heard.size() << ", PropertiesChanged " << count("PropertiesChanged")
            << ", with Metadata " << count("Metadata") << "\n";
  RecordProperty("signals_playing_10s", static_cast<int>(heard.size()));
  EXPECT_EQ(count("Metadata"), 0) << testing::PrintToString(heard);
  EXPECT_TRUE(p.app.value(state("s.isPlaying"))) << p.describe();

  // A widget's pause, through plain playerctl, reaches the page.
  e2e::output_of("playerctl pause");
  EXPECT_TRUE(p.app.wait_until(state("!s.isPlaying"))) << p.describe();
  EXPECT_TRUE(e2e::eventually([&] { return status() == "Paused"; })) << status();
  figures("paused");
  EXPECT_EQ(listed(), "quorvane");
}

}  // namespace

