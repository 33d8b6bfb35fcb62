// A song downloaded from the service plays from its stored file after the service has gone: through
// the sound server at its level, seeking, and feeding Web Audio real samples.
#include <gtest/gtest.h>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback/support.h"

namespace {

using namespace std::chrono_literals;
using namespace playback_e2e;
using json = nlohmann::json;

TEST(OfflinePlaybackSound, ADownloadedSongPlaysWithTheServiceStopped) {
  ASSERT_TRUE(sound::available());
  e2e::App app;
  std::string file;
  {
    Service service;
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
  // through an analyser into the sink before it is given its source.
  const auto loaded = app.value(
      "new Promise(r => { const a = window.a = new Audio(); a.crossOrigin = 'anonymous'; "
      "  const ctx = window.ctx = new AudioContext(); const an = window.an = ctx.createAnalyser(); "
      "  ctx.createMediaElementSource(a).connect(an); an.connect(ctx.destination); "
      "  a.onloadedmetadata = () => r(a.duration); a.onerror = () => r('error'); "
      "  a.src = __SHELL_INTERNALS__.convertFileSrc(" + json(file).dump() + "); })",
      30s);
  ASSERT_TRUE(loaded.is_number()) << loaded.dump();
  EXPECT_NEAR(loaded.get<double>(), 30.0, 0.1);
  EXPECT_EQ(app.value("new Promise(r => { a.onseeked = () => r(a.currentTime); a.currentTime = 20; })"), 20);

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
  EXPECT_NEAR(hear_steady(800), -8, 2);
  EXPECT_EQ(app.value("a.currentTime >= 20"), true);
}

}  // namespace
