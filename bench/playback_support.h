#pragma once
// What the playback benchmarks share: the fake service signed in as the demo account, the tracks they
// play, starting a queue in the real window, and the CPU time of a process tree.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "proc_tree.h"

namespace playback_support {

using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A whole number from the environment; the fallback when it is unset, empty, or below `lowest` (so 0
// counts only where the caller says it means something, as "no pause").
inline int env_int(const char* name, int fallback, int lowest = 1) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  const int n = std::atoi(v);
  return n >= lowest ? n : fallback;
}

// CPU time (user + system), in clock ticks, of a process or thread by its stat file; its name under `name`.
inline long long stat_ticks(const std::string& path, std::string* name = nullptr) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = text.find('('), close = text.rfind(')');  // the name may hold blanks and parentheses
  if (open == std::string::npos || close == std::string::npos) return 0;
  if (name) *name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atoll(field.c_str());
  }
  return ticks;
}

// CPU time (user + system) of a process tree, in clock ticks.
inline long long tree_ticks(int root) {
  long long ticks = 0;
  for (int pid : proc_tree::process_tree(root)) ticks += stat_ticks("/proc/" + std::to_string(pid) + "/stat");
  return ticks;
}

// CPU time of each thread of a process tree, in clock ticks, by "process: thread" name.
inline std::map<std::string, long long> thread_ticks(int root) {
  std::map<std::string, long long> by_name;
  for (int pid : proc_tree::process_tree(root)) {
    const std::string process = proc_tree::process_name(pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::string thread;
      const long long ticks = stat_ticks((task.path() / "stat").string(), &thread);
      by_name[process + ": " + thread] += ticks;
    }
  }
  return by_name;
}

inline double cpu_percent(long long ticks, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

// JavaScript defining referenceChain(): a new audio context with a graph of the same nodes as the app's
// (two media elements, their gains and taps, the equaliser, width, balance, spatial paths, leveler,
// normaliser and limiter), built the same way; answers { ctx, elements }. The reference pages of the
// playback benchmarks play through it.
inline std::string reference_chain_script() {
  return R"JS(
const referenceChain = () => {
const ctx = new AudioContext({ latencyHint: "playback" });
const link = (a, b, o, i) => a.connect(b, o, i);
const input = ctx.createGain();
input.channelCount = 2; input.channelCountMode = "explicit"; input.channelInterpretation = "speakers";
let prev = input;
const shelf = (type, f) => { const n = ctx.createBiquadFilter(); n.type = type; n.frequency.value = f; return n; };
for (const n of [shelf("lowshelf", 100), ...[32,64,125,250,500,1000,2000,4000,8000,16000].map((f) => { const b = shelf("peaking", f); b.Q.value = 1.4; return b; }), shelf("highshelf", 8000)]) { link(prev, n); prev = n; }
const split = ctx.createChannelSplitter(2), merge = ctx.createChannelMerger(2);
link(prev, split);
const w = [ctx.createGain(), ctx.createGain(), ctx.createGain(), ctx.createGain()];
w[1].gain.value = 0; w[2].gain.value = 0;
link(split, w[0], 0); link(split, w[1], 0); link(split, w[2], 1); link(split, w[3], 1);
link(w[0], merge, 0, 0); link(w[2], merge, 0, 0); link(w[1], merge, 0, 1); link(w[3], merge, 0, 1);
const pan = ctx.createStereoPanner(); link(merge, pan);
const leveler = ctx.createDynamicsCompressor();
const dry = ctx.createGain(); link(pan, dry); link(dry, leveler);
const fs = ctx.createChannelSplitter(2), fm = ctx.createChannelMerger(2); link(pan, fs);
for (const [from, to] of [[0, 1], [1, 0]]) { const lp = shelf("lowpass", 700); const d = ctx.createDelay(0.01); d.delayTime.value = 0.0003; link(fs, lp, from); link(lp, d); link(d, fm, 0, to); }
const feed = ctx.createGain(); feed.gain.value = 0; link(fm, feed); link(feed, leveler);
const conv = ctx.createConvolver(), wet = ctx.createGain(); wet.gain.value = 0; link(pan, conv); link(conv, wet); link(wet, leveler);
const makeup = ctx.createGain(), norm = ctx.createGain(), limiter = ctx.createDynamicsCompressor();
// Both compressors pass the sound through, as the app's do with its effects off.
for (const [node, attack, release] of [[leveler, 0.01, 0.25], [limiter, 0.002, 0.1]]) {
  node.threshold.value = 0; node.knee.value = 0; node.ratio.value = 1; node.attack.value = attack; node.release.value = release;
}
link(leveler, makeup); link(makeup, norm); link(norm, limiter); link(limiter, ctx.destination);
const analyser = ctx.createAnalyser(); analyser.fftSize = 2048; link(makeup, analyser);
const elements = [new Audio(), new Audio()];
for (const a of elements) {
  a.crossOrigin = "anonymous"; a.preload = "auto";
  const s = ctx.createMediaElementSource(a), g = ctx.createGain(), tap = ctx.createAnalyser();
  g.gain.value = 0.8; tap.fftSize = 256; link(s, g); link(g, input); link(s, tap);
}
return { ctx, elements };
};
)JS";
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

// The stream the client plays of a song entry (of /api/v1/songs): the source whose quality holds the
// largest number, the earlier winning a tie or where the numbers cannot be compared, as the client's
// best-source rule chooses. A reference that is to play what the app plays takes this one.
inline std::string client_stream_url(const json& entry) {
  std::string best;
  double best_number = 0;
  bool have = false, comparable = false;
  for (const auto& source : entry.value("downloadUrl", json::array())) {
    std::string digits;
    for (char c : source.value("quality", std::string())) {
      if (c >= '0' && c <= '9') digits += c;
    }
    const bool number = !digits.empty();
    const double value = number ? std::stod(digits) : 0;
    if (!have) {
      best = source.value("url", std::string());
      best_number = value;
      comparable = number;
      have = true;
    } else if (number && comparable && value > best_number) {
      best = source.value("url", std::string());
      best_number = value;
    }
  }
  return best;
}

// Catalogue tracks of 2 to 5 minutes (WAV), at most `count`.
inline std::vector<json> wav_tracks(Service& service, size_t count) {
  std::vector<json> wav;
  for (const char* letter : {"a", "e", "o", "i", "u"}) {
    // Kept in a variable: a range-for over a member of a temporary reads a destroyed object.
    const json found = service.get(std::string("/api/v1/search?q=") + letter);
    if (!found.contains("tracks")) continue;
    for (const auto& hit : found["tracks"]) {
      const auto ms = hit.value("durationMs", 0);
      if (!hit.value("isPlayable", false) || ms < 120000 || ms > 300000) continue;
      const std::string id = hit["id"];
      if (std::any_of(wav.begin(), wav.end(), [&](const json& t) { return t["id"] == id; })) continue;
      if (wav.size() < count) wav.push_back(service.get("/api/v1/tracks/" + id)["track"]);
    }
  }
  return wav;
}

// Six catalogue tracks of 2 to 5 minutes (WAV) and six made for the compressed formats, interleaved.
inline json bench_queue(Service& service) {
  const std::vector<json> wav = wav_tracks(service, 6);
  std::vector<json> compressed;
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
// to the equaliser first (empty: flat and off). With `play` false it stops once the home screen is open.
inline void start_playing(e2e::App& app, const json& queue, const std::string& preset, bool play = true) {
  app.value("window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
            "'correct horse battery'}).then(() => true)");
  // The page being left is marked, so that a busy machine's slow load is not mistaken for the new one.
  app.value("(window.__leaving = true, setTimeout(() => location.assign('/home'), 0), true)");
  std::this_thread::sleep_for(1s);
  if (!app.wait_until("!window.__leaving && location.pathname === '/home' && document.readyState === 'complete' && "
                      "window.__QUORVANE_TEST__ && __QUORVANE_TEST__.player",
                      60s)) {
    std::fprintf(stderr, "playback-bench: the signed-in page did not open (a test build with the player?)\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(2s);
  if (!play) return;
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


// The bare reference window (bench/bare_webview.cpp) serving `root`, with its `options`, its output
// (the marks it prints) written to `output`, dropped by default; -1 when it cannot be started. stop_bare_window ends it and waits for it.
inline pid_t spawn_bare_window(const std::string& bare, const std::string& root, const std::string& status,
                               const std::string& origin, const std::vector<std::string>& options = {},
                               const std::string& output = "/dev/null") {
  std::vector<char*> argv{const_cast<char*>(bare.c_str()), const_cast<char*>(root.c_str()),
                          const_cast<char*>(status.c_str()), const_cast<char*>(origin.c_str())};
  for (const auto& option : options) argv.push_back(const_cast<char*>(option.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, bare.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline void stop_bare_window(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace playback_support
