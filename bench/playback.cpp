// Long playback: the real window, signed in as the demo account, plays a looping queue (repeat
// "context") of a dozen 2-5 minute tracks, WAV and compressed (MP3, Ogg Opus), from the fake service
// for BENCH_PLAYBACK_MINUTES (default 30). Every minute it prints the proportional set size of the
// whole process tree (the program, its web and network processes) and what plays; at the end, the
// growth from minute 5 to the end (goal: under 5 %). Then the CPU use of the tree (percent of one
// core) over BENCH_PLAYBACK_CPU_MINUTES (default 5) of plain playback (taken from the long run) and
// as long with a 6 s crossfade, normalisation and an equaliser preset, set on the account before a
// second start. Run inside a desktop session with a sound server (make bench-playback):
//   tests/e2e/session.sh build/bench/playback-bench
#include "playback_support.h"
#include "proc_tree.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"

namespace {

using namespace playback_support;

// One line about what plays: title, position, queue index, status; and what the monitor hears.
std::string playing(e2e::App& app) {
  auto s = app.eval(
      "(() => { const s = __QUORVANE_TEST__.player.getState(); return `${s.queueIndex + 1}/${s.queue.length} "
      "${s.nowPlaying ? s.nowPlaying.title.slice(0, 24) : '-'} ${Math.round(s.progress / 1000)}s ${s.status}`; })()");
  const double level = sound::rms_dbfs(sound::record(300ms).samples);
  char heard[32];
  std::snprintf(heard, sizeof heard, " | %.0f dBFS", level);
  return (s.value("ok", false) ? s["value"].get<std::string>() : std::string("?")) + heard;
}


}  // namespace

int main() {
  const int minutes = env_int("BENCH_PLAYBACK_MINUTES", 30);
  const int cpu_minutes = std::min(env_int("BENCH_PLAYBACK_CPU_MINUTES", 5), minutes);
  if (!sound::available()) std::fprintf(stderr, "playback-bench: no sound server; the monitor levels read silence\n");
  Service service;
  if (service.token.empty()) {
    std::fprintf(stderr, "playback-bench: could not sign in to the fake service\n");
    return 1;
  }
  const json queue = bench_queue(service);
  std::printf("long playback: %zu tracks (WAV and compressed), repeat context, %d minutes\n", queue.size(), minutes);

  // Plain playback: no crossfade, no normalisation, equaliser off.
  service.preferences({{"crossfadeSeconds", 0}, {"volumeNormalization", false}});
  std::vector<double> pss;
  double plain_cpu = 0;
  {
    e2e::App app;
    start_playing(app, queue, "");
    const auto t0 = Clock::now();
    long long cpu_from = 0;
    Clock::time_point cpu_at{};
    for (int minute = 0; minute <= minutes; ++minute) {
      std::this_thread::sleep_until(t0 + std::chrono::minutes(minute));
      auto by_name = proc_tree::tree_pss_kb(app.pid());
      pss.push_back(by_name[""] / 1024.0);
      std::string parts;
      for (auto& [name, kb] : by_name)
        if (!name.empty()) parts += " " + name + " " + std::to_string(kb / 1024);
      std::printf("  minute %3d: PSS %7.1f MB (%s ) | %s\n", minute, pss.back(), parts.c_str(), playing(app).c_str());
      std::fflush(stdout);
      if (minute == minutes - cpu_minutes) {
        cpu_from = tree_ticks(app.pid());
        cpu_at = Clock::now();
      }
    }
    plain_cpu = cpu_percent(tree_ticks(app.pid()) - cpu_from, Clock::now() - cpu_at);
  }

  // The same queue with crossfade 6 s, normalisation and the "Bass boost" preset.
  service.sign_in();
  service.preferences({{"crossfadeSeconds", 6}, {"volumeNormalization", true}});
  double effects_cpu = 0;
  {
    e2e::App app;
    start_playing(app, queue, "bass-boost");
    std::this_thread::sleep_for(30s);
    const long long from = tree_ticks(app.pid());
    const auto at = Clock::now();
    std::this_thread::sleep_for(std::chrono::minutes(cpu_minutes));
    effects_cpu = cpu_percent(tree_ticks(app.pid()) - from, Clock::now() - at);
    std::printf("  with effects after %d min: %s\n", cpu_minutes, playing(app).c_str());
  }

  const size_t base = pss.size() > 5 ? 5 : 0;
  const double growth = 100.0 * (pss.back() - pss[base]) / pss[base];
  std::printf("PSS of the process tree: minute %zu %.1f MB, minute %d %.1f MB, growth %+.1f %% (goal < 5 %%)\n", base,
              pss[base], minutes, pss.back(), growth);
  std::printf("CPU of the process tree over %d min (%% of one core): plain %.1f %%, crossfade 6 s + normalisation + "
              "equaliser preset %.1f %%\n",
              cpu_minutes, plain_cpu, effects_cpu);
  return 0;
}
