// Stored songs play in the real web view from their asset addresses, through the program's own media
// source: with the service gone, with a known duration, seeking, feeding Web Audio real samples and
// heard through the sound server; addresses outside the asset scope, and links that lead out of it, do
// not play. And the page's download manager takes a queued song to a file on disk.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback/support.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A song downloaded from the service plays from its stored file after the service has gone: with its
// duration, seeking, feeding Web Audio real samples, and through the sound server at its level.
TEST(OfflinePlayback, ADownloadedSongPlaysWithTheServiceStopped) {
  ASSERT_TRUE(sound::available());
  e2e::App app;
  std::string file;
  {
    playback_e2e::Service service;
    const std::string url = service.source("qtsine1khz8db", "320kbps");
    auto saved = app.value("__SHELL_INTERNALS__.invoke('offline_download', {trackId: 'quorvane:track:qtsine1khz8db', "
                           "url: " + json(url).dump() + "})",
                           60s);
    ASSERT_TRUE(saved.is_object() && saved.contains("fileName")) << saved.dump();
    EXPECT_EQ(saved["bytes"], 44 + 30 * 22050 * 2);
    file = (app.data_dir() / "offline" / saved["fileName"].get<std::string>()).string();
  }  // the fake service stops here: nothing answers on its port

  ASSERT_EQ(app.value("fetch(__QUORVANE_TEST__.serviceOrigin + '/api/v1/health').then(() => 'up', () => 'down')"), "down");
  // As the player makes its elements: crossOrigin "anonymous", so Web Audio may read the samples, and wired
  // through an analyser into the sink of a context made for playback (larger buffers, fewer breaks under
  // load) before it is given its source.
  const auto loaded = app.value(
      "new Promise(r => { const a = window.a = new Audio(); a.crossOrigin = 'anonymous'; "
      "  const ctx = window.ctx = new AudioContext({latencyHint: 'playback'}); "
      "  const an = window.an = ctx.createAnalyser(); "
      "  ctx.createMediaElementSource(a).connect(an); an.connect(ctx.destination); "
      "  a.onloadedmetadata = () => r(a.duration); a.onerror = () => r('error'); "
      "  a.src = __SHELL_INTERNALS__.convertFileSrc(" + json(file).dump() + "); })",
      30s);
  ASSERT_TRUE(loaded.is_number()) << loaded.dump();
  EXPECT_NEAR(loaded.get<double>(), 30.0, 0.1);
  EXPECT_EQ(app.value("new Promise(r => { a.onseeked = () => r(a.currentTime); a.currentTime = 20; })"), 20);
  EXPECT_EQ(app.value("a.seekable.length > 0 && a.seekable.end(0) > 29.9"), true);

  // The analyser sees the sine and the monitor hears it.
  auto peak = app.value(
      "(async () => {"
      "  await ctx.resume();"
      "  await a.play();"
      "  const buf = new Float32Array(an.fftSize); let peak = 0;"
      "  for (let i = 0; i < 50 && peak < 0.1; i++) {"
      "    await new Promise(r => setTimeout(r, 100)); an.getFloatTimeDomainData(buf);"
      "    for (const v of buf) peak = Math.max(peak, Math.abs(v));"
      "  }"
      "  return peak; })()",
      30s);
  EXPECT_NEAR(peak.get<double>(), 0.398, 0.05) << "the analyser's peak of a -8 dBFS sine";
  const auto heard = playback_e2e::hear_steady(800);
  std::cout << "the monitor heard " << heard << "\n";
  EXPECT_NEAR(heard.level, -8, 2) << heard;
  EXPECT_EQ(app.value("a.paused === false && a.currentTime >= 20"), true)
      << app.value("({paused: a.paused, time: a.currentTime, ended: a.ended, error: a.error && a.error.code})");
}

TEST(OfflinePlayback, NothingOutsideTheScopePlays) {
  e2e::App app;
  const fs::path offline = app.data_dir() / "offline";
  e2e::write_wav(app.data_dir() / "outside.audio", 2);
  fs::create_directories(offline / "sub");
  e2e::write_wav(offline / "sub/inner.audio", 2);
  fs::create_symlink(app.data_dir() / "outside.audio", offline / "escape.audio");
  e2e::write_wav(offline / "inside.audio", 2);

  EXPECT_EQ(app.value(e2e::load_media_js("out", app.data_dir() / "outside.audio")), "error");
  EXPECT_EQ(app.value(e2e::load_media_js("link", offline / "escape.audio")), "error");
  EXPECT_EQ(app.value(e2e::load_media_js("sub", offline / "sub/inner.audio")), "error");
  EXPECT_EQ(app.value(e2e::load_media_js("dots", offline.string() + "/sub/../../outside.audio")), "error");
  EXPECT_EQ(app.value(e2e::load_media_js("missing", offline / "missing.audio")), "error");
  // The same session plays what is inside.
  EXPECT_NEAR(app.value(e2e::load_media_js("in", offline / "inside.audio")).get<double>(), 2.0, 0.1);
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
