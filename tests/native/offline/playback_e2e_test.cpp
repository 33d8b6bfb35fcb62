// Stored songs play in the real web view from their asset addresses, through the program's own media
// source: with no service running, with a known duration, seeking, and feeding Web Audio real samples;
// addresses outside the asset scope, and links that lead out of it, do not play. And the page's
// download manager takes a queued song to a file on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "e2e_support/e2e.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A WAV file: `seconds` of a 440 Hz tone, 8 kHz mono 16-bit, at about a quarter of full scale.
void write_tone(const fs::path& file, int seconds) {
  const std::uint32_t rate = 8000, samples = rate * seconds, data = samples * 2;
  std::string wav = "RIFF";
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) wav += static_cast<char>(v >> (8 * i)); };
  u32(36 + data);
  wav += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  wav += "data";
  u32(data);
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate))));
  std::ofstream(file, std::ios::binary) << wav;
}

// Loads `path` into a new audio element (as the player makes them: crossOrigin "anonymous") kept as
// window[name]; the duration, or "error".
std::string load(const std::string& name, const fs::path& path) {
  return "new Promise(r => { const a = new Audio(); window." + name + " = a; a.crossOrigin = 'anonymous'; "
         "a.preload = 'auto'; a.onloadedmetadata = () => r(a.duration); a.onerror = () => r('error'); "
         "a.src = __SHELL_INTERNALS__.convertFileSrc(" + json(path.string()).dump() + "); })";
}

TEST(OfflinePlayback, AStoredSongPlaysSeeksAndFeedsWebAudio) {
  // No fake service: the service is unreachable and nothing listens on its port.
  e2e::App app;
  const fs::path offline = app.data_dir() / "offline";
  // Long enough to be still playing at the end on a loaded machine, where a real sound server may take a
  // few seconds to start the output.
  write_tone(offline / "song.audio", 30);

  EXPECT_NEAR(app.value(load("a", offline / "song.audio")).get<double>(), 30.0, 0.1);
  EXPECT_EQ(app.value("new Promise(r => { a.onseeked = () => r(a.currentTime); a.currentTime = 24; })"), 24);
  EXPECT_EQ(app.value("a.seekable.length > 0 && a.seekable.end(0) > 29.9"), true);

  // Played through an analyser: the tone's samples arrive, not silence.
  auto peak = app.value(
      "(async () => {"
      "  const ctx = new AudioContext(); await ctx.resume();"
      "  const an = ctx.createAnalyser(); ctx.createMediaElementSource(a).connect(an); an.connect(ctx.destination);"
      "  a.currentTime = 0; await a.play();"
      "  const buf = new Float32Array(an.fftSize); let peak = 0;"
      "  for (let i = 0; i < 50 && peak < 0.1; i++) {"
      "    await new Promise(r => setTimeout(r, 100)); an.getFloatTimeDomainData(buf);"
      "    for (const v of buf) peak = Math.max(peak, Math.abs(v));"
      "  }"
      "  return peak; })()",
      30s);
  EXPECT_GT(peak.get<double>(), 0.1) << "the analyser heard silence";
  EXPECT_EQ(app.value("a.paused === false && a.currentTime > 0"), true)
      << app.value("({paused: a.paused, time: a.currentTime, ended: a.ended, error: a.error && a.error.code})");
}

TEST(OfflinePlayback, NothingOutsideTheScopePlays) {
  e2e::App app;
  const fs::path offline = app.data_dir() / "offline";
  write_tone(app.data_dir() / "outside.audio", 2);
  fs::create_directories(offline / "sub");
  write_tone(offline / "sub/inner.audio", 2);
  fs::create_symlink(app.data_dir() / "outside.audio", offline / "escape.audio");
  write_tone(offline / "inside.audio", 2);

  EXPECT_EQ(app.value(load("out", app.data_dir() / "outside.audio")), "error");
  EXPECT_EQ(app.value(load("link", offline / "escape.audio")), "error");
  EXPECT_EQ(app.value(load("sub", offline / "sub/inner.audio")), "error");
  EXPECT_EQ(app.value(load("dots", offline.string() + "/sub/../../outside.audio")), "error");
  EXPECT_EQ(app.value(load("missing", offline / "missing.audio")), "error");
  // The same session plays what is inside.
  EXPECT_NEAR(app.value(load("in", offline / "inside.audio")).get<double>(), 2.0, 0.1);
}

// The download manager in the real window: a queued song is fetched from the fake service by the
// shell, reports progress on the way, and ends as a done entry of the stored index whose file is in
// the offline directory with the recorded size.
TEST(OfflineDownloads, TheManagerTakesAQueuedSongToDone) {
  e2e::FakeService fake;
  e2e::App app;
  ASSERT_TRUE(app.wait_until("window.__QUORVANE_TEST__ !== undefined"));
  auto status = app.value(
      "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'})");
  ASSERT_EQ(status["signedIn"], true) << status.dump();
  app.value("(setTimeout(() => location.assign('/downloads'), 0), true)");
  ASSERT_TRUE(app.wait_until("location.pathname === '/downloads' && window.__QUORVANE_TEST__ !== undefined && "
                             "__QUORVANE_TEST__.offline.manager().store.getState().started === true",
                             30s));

  // One of the 8-second tones (about 350 kB), as a track record.
  auto track = app.value(
      "__QUORVANE_TEST__.endpoints.search('Tone').then(r => { const t = r.value.tracks.find(x => /^Tone 1 /.test(x.title)); "
      "return {id: t.id, title: t.title, artists: t.artists, albumId: t.albumId, albumTitle: t.albumTitle, "
      "artworkUrl: t.artworkUrl, durationMs: t.durationMs, isExplicit: t.isExplicit}; })");
  ASSERT_TRUE(track.is_object()) << track.dump();
  const std::string id = track["id"];
  app.value("(window.progress = [], __SHELL_INTERNALS__.listen('offline://progress', e => progress.push(e.payload)))"
            ".then(() => true)");
  app.value("__QUORVANE_TEST__.offline.manager().downloadTracks([" + track.dump() + "]).then(() => true)");

  const std::string entry = "JSON.parse(localStorage.getItem('quorvane:offline:v1')).tracks[" + json(id).dump() + "]";
  ASSERT_TRUE(app.wait_until(entry + "?.state === 'done'", 30s)) << app.eval(entry).dump();
  auto stored = app.value(entry);
  const fs::path file = app.data_dir() / "offline" / stored["fileName"].get<std::string>();
  ASSERT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_EQ(fs::file_size(file), stored["bytes"].get<std::uintmax_t>());
  EXPECT_GT(stored["bytes"].get<std::uintmax_t>(), 262144u);

  auto progress = app.value("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress[0]["trackId"], id);
  EXPECT_GE(progress[0]["received"].get<std::uintmax_t>(), 262144u);
  EXPECT_LT(progress[0]["received"].get<std::uintmax_t>(), stored["bytes"].get<std::uintmax_t>());
  // The player now finds the local copy.
  auto uri = app.value("__QUORVANE_TEST__.offline.manager().playableUri(" + json(id).dump() + ")");
  EXPECT_EQ(uri.get<std::string>().rfind("asset:", 0), 0u) << uri;
  EXPECT_NE(uri.get<std::string>().find(stored["fileName"].get<std::string>()), std::string::npos) << uri;
}

}  // namespace
