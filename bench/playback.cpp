// Long playback: the real window, signed in as the demo account, plays a looping queue (repeat
// "context") of a dozen 2-5 minute tracks, WAV and compressed (MP3, Ogg Opus), from the fake service
// for BENCH_PLAYBACK_MINUTES (default 30). Every minute it prints the proportional set size of the
// whole process tree (the program, its web and network processes) and what plays; at the end, the
// growth from minute 5 to the end (goal: under 5 %). Then the CPU use of the tree (percent of one
// core) over BENCH_PLAYBACK_CPU_MINUTES (default 5) of plain playback (taken from the long run) and
// as long with a 6 s crossfade, normalisation and an equaliser preset, set on the account before a
// second start. Run inside a desktop session with a sound server (make bench-playback):
//   tests/e2e/session.sh build/bench/playback-bench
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

using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// CPU time (user + system) of a process tree, in clock ticks.
long long tree_ticks(int root) {
  long long ticks = 0;
  for (int pid : proc_tree::process_tree(root)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atoll(field.c_str());
      if (i == 15) stime = std::atoll(field.c_str());
    }
    ticks += utime + stime;
  }
  return ticks;
}

struct Service {
  e2e::FakeService fake;
  std::string token;

  Service() { sign_in(); }
  // Also again before a later change: the access token lasts less than the long run.
  void sign_in() {
    auto answer = e2e::http("POST", fake.origin() + "/api/v1/auth/login",
                            R"({"email":"demo@quorvane.test","password":"correct horse battery"})",
                            {"content-type: application/json"});
    token = json::parse(answer.body, nullptr, false).value("accessToken", "");
  }
  json get(const std::string& path) {
    auto a = e2e::http("GET", fake.origin() + path, {}, {"authorization: Bearer " + token});
    return json::parse(a.body, nullptr, false);
  }
  void preferences(const json& patch) {
    auto a = e2e::http("PATCH", fake.origin() + "/api/v1/me", patch.dump(),
                       {"content-type: application/json", "authorization: Bearer " + token});
    if (a.status != 200) std::fprintf(stderr, "playback-bench: preferences refused: %ld %s\n", a.status, a.body.c_str());
  }
};

// Six catalogue tracks of 2 to 5 minutes (WAV) and six made for the compressed formats, interleaved.
json bench_queue(Service& service) {
  std::vector<json> wav, compressed;
  for (const char* letter : {"a", "e", "o", "i", "u"}) {
    // Kept in a variable: a range-for over a member of a temporary reads a destroyed object.
    const json found = service.get(std::string("/api/v1/search?q=") + letter);
    if (!found.contains("tracks")) continue;
    for (const auto& hit : found["tracks"]) {
      const auto ms = hit.value("durationMs", 0);
      if (!hit.value("isPlayable", false) || ms < 120000 || ms > 300000) continue;
      const std::string id = hit["id"];
      if (std::any_of(wav.begin(), wav.end(), [&](const json& t) { return t["id"] == id; })) continue;
      if (wav.size() < 6) wav.push_back(service.get("/api/v1/tracks/" + id)["track"]);
    }
  }
  for (const char* id : {"qtlongmp3a", "qtlongopusa", "qtlongmp3b", "qtlongopusb", "qtlongmp3c", "qtlongopusc"}) {
    compressed.push_back(service.get(std::string("/api/v1/tracks/") + id)["track"]);
    // Encoded now, so the first play of each does not wait for the encoder.
    auto songs = service.get(std::string("/api/v1/songs?ids=") + id);
    for (const auto& s : songs["data"][0]["downloadUrl"]) e2e::http("GET", s["url"]);
  }
  json queue = json::array();
  for (size_t i = 0; i < 6; ++i) {
    if (i < wav.size()) queue.push_back(wav[i]);
    queue.push_back(compressed[i]);
  }
  return queue;
}

// Signs in, opens the home screen and starts the queue with repeat "context"; `preset` is applied
// to the equaliser first (empty: flat and off).
void start_playing(e2e::App& app, const json& queue, const std::string& preset) {
  app.value("window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
            "'correct horse battery'}).then(() => true)");
  app.value("(setTimeout(() => location.assign('/home'), 0), true)");
  std::this_thread::sleep_for(1s);
  if (!app.wait_until("location.pathname === '/home' && document.readyState === 'complete' && "
                      "window.__QUORVANE_TEST__ && __QUORVANE_TEST__.player",
                      60s)) {
    std::fprintf(stderr, "playback-bench: the signed-in page did not open (a test build with the player?)\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(2s);
  const std::string sound = preset.empty()
                                ? "s.applyPreset('flat'); s.update({enabled: false});"
                                : "s.applyPreset(" + json(preset).dump() + "); s.update({enabled: true});";
  auto started = app.eval(
      "(() => { const t = __QUORVANE_TEST__, p = t.player; const s = t.soundSettings.getState(); " + sound +
      " const q = " + queue.dump() +
      "; const st = p.getState(); st.playTrack(q[0], {source: 'context', context: {type: 'playlist', id: "
      "'bench', label: 'Bench'}, contextTracks: q}); "
      "while (p.getState().repeatMode !== 'context') p.getState().cycleRepeatMode(); "
      "return p.getState().queue.length; })()");
  if (!started.value("ok", false)) {
    std::fprintf(stderr, "playback-bench: could not start the queue: %s\n", started.dump().c_str());
    std::exit(1);
  }
  if (!app.wait_until("__QUORVANE_TEST__.player.getState().isPlaying && "
                      "__QUORVANE_TEST__.player.getState().progress > 1000",
                      60s)) {
    std::fprintf(stderr, "playback-bench: nothing plays: %s\n",
                 app.eval("JSON.stringify((({status, error, nowPlaying}) => ({status, error, nowPlaying}))"
                          "(__QUORVANE_TEST__.player.getState()))")
                     .dump()
                     .c_str());
    std::exit(1);
  }
}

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

double cpu_percent(long long ticks, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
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
