// The first song: how soon the first sound is heard, at the sound server's monitor, after
//   - the app's "Log in" press on a fresh profile (the sign-in, "/home", then a press on the first
//     song's Play button there as soon as it shows), and after that Play press;
//   - in the bare WebKitGTK window (bench/bare_webview.cpp), `play()` through a Web Audio chain of the
//     same nodes as the app's, built with a new audio context at that moment, as the app's first play
//     builds its own.
// Runs alternate (BENCH_FIRST_SONG_RUNS, default 5), the reference playing the stream the app chose;
// the medians are printed with the load average. BENCH_FIRST_SONG_PRESS_AFTER_MS makes the Play press
// wait that long after its button shows, as a user who reads the screen first (the "Log in" goal is
// for a press at once).
// Goals: first sound within 1.5x the bare chain's time after the Play press, and within 2 s of "Log in".
//   tests/e2e/session.sh build/bench/bench-first-song
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback_support.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using playback_support::Clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The monitor of the session's sound sink, read as it comes: the moment the first block above silence
// arrived after `arm`. Both programs are heard through the same path, so its latency weighs on both.
class Monitor {
 public:
  Monitor() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string rate = "--rate=" + std::to_string(sound::kRate);
    const char* const argv[] = {"parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--channels=2",
                                rate.c_str(), "--latency-msec=10", nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execvp(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    reader_ = std::thread([this, fd = fds[0]] { read_from(fd); });
  }
  ~Monitor() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  bool flowing() {
    return e2e::eventually([this] { return blocks_.load() > 0; }, 20s);
  }
  void arm() {
    heard_ = 0;
    armed_ = true;
  }
  // When sound was first heard since `arm`, waiting at most `timeout`.
  std::optional<Clock::time_point> first_sound(std::chrono::milliseconds timeout) {
    if (!e2e::eventually([this] { return heard_.load() != 0; }, timeout)) return std::nullopt;
    return Clock::time_point(Clock::duration(heard_.load()));
  }

 private:
  void read_from(int fd) {
    // Blocks of 5 ms; a block at -60 dBFS or more is sound (the null sink's silence is exact zeros).
    constexpr size_t kBlockBytes = sound::kRate / 200 * 4;
    std::string pending;
    for (;;) {
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const auto now = Clock::now();
      pending.append(buf, static_cast<size_t>(n));
      while (pending.size() >= kBlockBytes) {
        double sum = 0;
        for (size_t at = 0; at < kBlockBytes; at += 4) {
          std::int16_t frame[2];
          std::memcpy(frame, pending.data() + at, 4);
          const double x = (frame[0] + frame[1]) / 65536.0;
          sum += x * x;
        }
        pending.erase(0, kBlockBytes);
        ++blocks_;
        const double dbfs = sum == 0 ? -200 : 20 * std::log10(std::sqrt(sum / (kBlockBytes / 4)) * std::sqrt(2.0));
        if (armed_ && heard_ == 0 && dbfs > -60) heard_ = now.time_since_epoch().count();
      }
    }
    close(fd);
  }

  pid_t pid_ = -1;
  std::thread reader_;
  std::atomic<long long> blocks_{0};
  std::atomic<bool> armed_{false};
  std::atomic<Clock::rep> heard_{0};
};

// The reference page: two seconds after it loaded (the window settled), it marks "play" and plays the
// stream through a new chain, as soon as the chain's context runs; "context-running" marks that moment.
std::string reference_page(const std::string& url) {
  return "<!doctype html><html><body style=\"background:#000\"><script>" + playback_support::reference_chain_script() +
         "const mark = (name) => window.webkit.messageHandlers.quorvaneBenchMark.postMessage(name);\n"
         "addEventListener('load', () => setTimeout(() => {\n"
         "  mark('play');\n"
         "  const { ctx, elements } = referenceChain();\n"
         "  const start = () => ctx.state === 'running'\n"
         "    ? (mark('context-running'), elements[0].src = " + json(url).dump() + ", elements[0].play())\n"
         "    : ctx.resume().then(start);\n"
         "  start();\n"
         "}, 2000));\n</script></body></html>";
}

struct Bare {
  double play_to_sound = -1, play_to_context = -1;
};

// One run of the bare window: `play()` to the first sound.
Bare bare_run(const std::string& bare, const std::string& url, const std::string& origin, Monitor& monitor) {
  e2e::TempDir dir;
  std::ofstream(dir.path() / "index.html") << reference_page(url);
  std::ofstream(dir.path() / "status.json") << R"({"signedIn":false})";
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  monitor.arm();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const std::string root = dir.path().string(), status = (dir.path() / "status.json").string();
    execl(bare.c_str(), bare.c_str(), root.c_str(), status.c_str(), origin.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  Bare result;
  std::optional<double> play, running;
  std::string buffer;
  const auto deadline = Clock::now() + 30s;
  while ((!play || !running) && Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    for (size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
      const std::string line = buffer.substr(0, nl);
      if (line.rfind("play ", 0) == 0) play = std::atof(line.c_str() + 5);
      if (line.rfind("context-running ", 0) == 0) running = std::atof(line.c_str() + 16);
    }
  }
  if (play) {
    // The marks are the monotonic clock in milliseconds, as the steady clock here.
    const Clock::time_point played{std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(*play))};
    if (auto heard = monitor.first_sound(20s)) result.play_to_sound = ms_between(played, *heard);
    if (running) result.play_to_context = *running - *play;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  return result;
}

// BENCH_FIRST_SONG_TRACE=1: what the page does between the presses and the sound, in the page's own
// clock from the "Log in" press: requests, route changes, the player's status, the audio context's
// states and the media elements' calls and events.
constexpr const char* kTrace = R"JS((() => {
  const trace = (window.__firstSongTrace = []);
  const t = () => Math.round(performance.now() - (window.__firstSongAt ?? 0));
  const note = (what) => trace.push(t() + " " + what);
  const fetch0 = window.fetch;
  window.fetch = function (input, init) {
    const url = String(input && input.url ? input.url : input).replace(/^[a-z]+:\/\/[^/]+/, "").slice(0, 70);
    note("fetch " + url);
    return fetch0.apply(this, arguments).then((r) => (note("fetched " + r.status + " " + url), r));
  };
  const invoke0 = window.__SHELL_INTERNALS__.invoke;
  const path0 = location.pathname;
  let path = path0;
  setInterval(() => { if (location.pathname !== path) { path = location.pathname; note("route " + path); } }, 5);
  const contexts = new Set();
  const source0 = AudioContext.prototype.createMediaElementSource;
  AudioContext.prototype.createMediaElementSource = function (el) {
    if (!contexts.has(this)) {
      contexts.add(this);
      note("context made: " + this.state + " " + new Error().stack.split("\n").slice(1, 6).map((l) => l.replace(/shell:\/\/localhost\/assets\//, "")).join(" < "));
      this.addEventListener("statechange", () => note("context " + this.state));
    }
    return source0.call(this, el);
  };
  const gain0 = AudioContext.prototype.createGain;
  const built = new WeakSet();
  AudioContext.prototype.createGain = function () {
    if (!built.has(this)) { built.add(this); note("context's first node: " + this.state + " " + new Error().stack.split("\n").slice(1, 6).map((l) => l.replace(/shell:\/\/localhost\/assets\//, "")).join(" < ")); }
    return gain0.call(this);
  };
  document.addEventListener("click", () => note("click handled"), true);
  const spent = {};
  const timed = (proto, names) => names.forEach((name) => {
    const f = proto[name];
    if (typeof f !== "function") return;
    proto[name] = function () { const a = performance.now(); try { return f.apply(this, arguments); } finally { spent[name] = (spent[name] || 0) + performance.now() - a; } };
  });
  timed(AudioNode.prototype, ["connect"]);
  timed(AudioParam.prototype, ["setValueAtTime", "setTargetAtTime", "cancelScheduledValues", "linearRampToValueAtTime", "exponentialRampToValueAtTime"]);
  timed(BaseAudioContext.prototype, ["createBiquadFilter", "createDynamicsCompressor", "createConvolver", "createAnalyser", "createChannelSplitter", "createChannelMerger", "createStereoPanner", "createDelay"]);
  timed(AnalyserNode.prototype, ["getFloatTimeDomainData", "getByteTimeDomainData"]);
  window.__firstSongSpent = spent;
  const getter = (proto, name) => { const d = Object.getOwnPropertyDescriptor(proto, name); Object.defineProperty(proto, name, { ...d, get() { const a = performance.now(); try { return d.get.call(this); } finally { spent[name + "?"] = (spent[name + "?"] || 0) + performance.now() - a; } } }); };
  getter(BaseAudioContext.prototype, "currentTime");
  getter(AudioParam.prototype, "value");
  const all = (proto, skip) => Object.getOwnPropertyNames(proto).filter((n) => !skip.includes(n) && n !== "constructor" && typeof Object.getOwnPropertyDescriptor(proto, n).value === "function");
  timed(BaseAudioContext.prototype, all(BaseAudioContext.prototype, ["createBiquadFilter", "createDynamicsCompressor", "createConvolver", "createAnalyser", "createChannelSplitter", "createChannelMerger", "createStereoPanner", "createDelay"]));
  timed(AudioContext.prototype, all(AudioContext.prototype, []));
  timed(HTMLMediaElement.prototype, all(HTMLMediaElement.prototype, ["play"]));
  const value = Object.getOwnPropertyDescriptor(AudioParam.prototype, "value");
  Object.defineProperty(AudioParam.prototype, "value", { get: value.get, set(v) { const a = performance.now(); value.set.call(this, v); spent["value="] = (spent["value="] || 0) + performance.now() - a; } });
  const resume0 = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function () { note("context resume()"); return resume0.call(this); };
  const watched = new WeakSet();
  const watchElement = (element) => {
    if (watched.has(element)) return;
    watched.add(element);
    for (const e of ["loadstart", "loadedmetadata", "canplay", "playing", "waiting", "error"])
      element.addEventListener(e, () => note("element " + e + (e === "playing" ? " " + JSON.stringify(Object.fromEntries(Object.entries(spent).map(([k, v]) => [k, Math.round(v)]))) : "")));
  };
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "src");
  Object.defineProperty(HTMLMediaElement.prototype, "src", { ...src, set(v) {
    note("element src " + String(v).slice(0, 60));
    watchElement(this);
    src.set.call(this, v);
  } });
  const play0 = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    note("element play() " + (this.src || "").replace(/^[a-z]+:\/\/[^/]+/, "").slice(0, 50));
    watchElement(this);
    return play0.call(this).then(() => note("element play() resolved"), (e) => { note("element play() refused " + e); throw e; });
  };
  let status = "";
  const watch = () => {
    const p = window.__QUORVANE_TEST__ && window.__QUORVANE_TEST__.player;
    if (!p) return setTimeout(watch, 5);
    p.subscribe((s) => { const now = s.status + (s.isPlaying ? " playing" : ""); if (now !== status) { status = now; note("player " + now + " " + (s.nowPlaying ? s.nowPlaying.title : "-")); } });
  };
  watch();
  return true;
})())JS";

struct AppRun {
  double login_to_sound = -1, play_to_sound = -1, login_to_play = -1;
  std::string played, stream;
};

// One run of the app on a fresh profile: "Log in", then the first Play button on "/home".
AppRun app_run(Monitor& monitor, int press_after_ms) {
  // Each run signs in anew: no session kept from the last one.
  std::system("secret-tool clear application quorvane-desktop >/dev/null 2>&1");
  e2e::App app;
  AppRun result;
  if (!app.wait_until("!!document.querySelector('form[aria-label=\"Log in with email\"] button[type=submit]')", 30s)) {
    std::fprintf(stderr, "first-song: the sign-in screen did not show\n");
    return result;
  }
  app.value(
      "(() => { const f = document.querySelector('form[aria-label=\"Log in with email\"]');"
      " f.querySelector('input[type=email], input[name=email]').value = 'demo@quorvane.test';"
      " f.querySelector('input[type=password]').value = 'correct horse battery'; return true; })()");
  std::this_thread::sleep_for(1s);
  monitor.arm();
  if (std::getenv("BENCH_FIRST_SONG_TRACE")) app.value(kTrace);
  // The page presses both buttons and answers the time between the presses (its own clock).
  const auto login = Clock::now();
  const json pressed = app.eval(
      "new Promise((resolve) => {"
      " window.__firstSongAt = performance.now();"
      " document.querySelector('form[aria-label=\"Log in with email\"] button[type=submit]').click();"
      " const at = performance.now();"
      " const find = () => location.pathname === '/home' &&"
      "   document.querySelector('[data-testid=main-panel] button[aria-label^=\"Play \"]');"
      " const press = (b) => {"
      "   if (window.__firstSongTrace) window.__firstSongTrace.push(Math.round(performance.now() - window.__firstSongAt) + ' press ' + b.getAttribute('aria-label'));"
      "   const after = performance.now() - at; b.click(); resolve({ after, label: b.getAttribute('aria-label') }); };"
      " const poll = () => { const b = find(); if (!b) return requestAnimationFrame(poll);"
      "   setTimeout(() => press(b), " + std::to_string(press_after_ms) + "); };"
      " poll(); })",
      30s);
  if (!pressed.value("ok", false)) {
    std::fprintf(stderr, "first-song: no Play button on \"/home\": %s\n", pressed.dump().c_str());
    return result;
  }
  result.login_to_play = pressed["value"].value("after", 0.0);
  result.played = pressed["value"].value("label", "");
  if (auto heard = monitor.first_sound(20s)) {
    result.login_to_sound = ms_between(login, *heard);
    result.play_to_sound = result.login_to_sound - result.login_to_play;
    // The stream it plays, for the reference to play the same.
    result.stream = app.eval("globalThis.__crossfadeEngine.getActiveAudio().src").value("value", "");
    if (std::getenv("BENCH_FIRST_SONG_TRACE")) {
      std::printf("  trace (ms after \"Log in\"; sound heard at %.0f):\n", result.login_to_sound);
      for (const auto& line : app.value("window.__firstSongTrace || []")) std::printf("    %s\n", line.get<std::string>().c_str());
    }
  } else {
    std::fprintf(stderr, "first-song: nothing heard after %s: %s\n", result.played.c_str(),
                 app.eval("JSON.stringify((({status, error, isPlaying, progress}) => ({status, error, isPlaying, "
                          "progress}))(__QUORVANE_TEST__.player.getState()))")
                     .dump()
                     .c_str());
  }
  return result;
}

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string list(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : ", ") + (x < 0 ? std::string("-") : std::to_string(static_cast<int>(x)));
  return s;
}

}  // namespace

int main() {
  const int runs = playback_support::env_int("BENCH_FIRST_SONG_RUNS", 5);
  const int press_after_ms = playback_support::env_int("BENCH_FIRST_SONG_PRESS_AFTER_MS", 0);
  const std::string bare = (fs::canonical("/proc/self/exe").parent_path() / "bare-webview").string();
  if (!sound::available()) {
    std::fprintf(stderr, "first-song: no sound server in this session\n");
    return 1;
  }
  // One GStreamer registry, built now, for both programs: the app runs on a fresh profile each time,
  // and its web process would otherwise scan every plugin at its first sound (about a second, once
  // per user), which the reference, on the session's own cache, never does.
  const e2e::TempDir gst;
  setenv("GST_REGISTRY", (gst.path() / "registry.bin").c_str(), 1);
  std::system("gst-inspect-1.0 >/dev/null 2>&1");
  playback_support::Service service;
  const std::vector<json> tracks = playback_support::wav_tracks(service, 1);
  if (tracks.empty()) {
    std::fprintf(stderr, "first-song: no track to play\n");
    return 1;
  }
  const json songs = service.get("/api/v1/songs?ids=" + tracks[0]["id"].get<std::string>());
  std::string url = playback_support::client_stream_url(songs["data"][0]);
  const e2e::Keyring keyring;  // unlocked, as a desktop login has one: the app keeps its session there
  Monitor monitor;
  if (!monitor.flowing()) {
    std::fprintf(stderr, "first-song: the sound server's monitor gives nothing\n");
    return 1;
  }
  std::printf("first song (ms, at the sound server's monitor), %d runs each, alternating\n", runs);
  std::printf("  load average: %s\n", e2e::output_of("cut -d' ' -f1-3 /proc/loadavg").c_str());
  if (press_after_ms > 0) std::printf("  the Play press waits %d ms after its button shows\n", press_after_ms);
  std::vector<double> bare_sound, bare_context, app_login, app_play, app_login_to_play;
  std::string played;
  for (int i = 0; i < runs; ++i) {
    const AppRun a = app_run(monitor, press_after_ms);
    app_login.push_back(a.login_to_sound);
    app_play.push_back(a.play_to_sound);
    app_login_to_play.push_back(a.login_to_play);
    if (!a.played.empty()) played = a.played;
    // The reference plays the very stream the app chose (a catalogue WAV until the app has played).
    if (a.stream.rfind("http", 0) == 0) url = a.stream;
    std::this_thread::sleep_for(500ms);
    const Bare b = bare_run(bare, url, service.fake.origin(), monitor);
    bare_sound.push_back(b.play_to_sound);
    bare_context.push_back(b.play_to_context);
    std::this_thread::sleep_for(500ms);
  }
  const double reference = median(bare_sound), after_play = median(app_play), after_login = median(app_login);
  std::printf("  %-52s %7.0f   (%s)\n", "reference: bare window, play() to sound", reference, list(bare_sound).c_str());
  std::printf("  %-52s %7.0f   (%s)\n", "reference: play() to its new context running", median(bare_context),
              list(bare_context).c_str());
  std::printf("  %-52s %7.0f   (%s)\n", "app: \"Log in\" press to the Play press", median(app_login_to_play),
              list(app_login_to_play).c_str());
  std::printf("  %-52s %7.0f   (%s)  %.2fx the reference (goal <= 1.5x)\n", "app: Play press to sound", after_play,
              list(app_play).c_str(), reference > 0 && after_play > 0 ? after_play / reference : 0.0);
  std::printf("  %-52s %7.0f   (%s)  (goal <= 2000 ms)\n", "app: \"Log in\" press to sound", after_login,
              list(app_login).c_str());
  std::printf("  played: %s; the reference's stream: %s\n", played.c_str(), url.substr(url.find("/api/")).c_str());
  std::printf("  load average: %s\n", e2e::output_of("cut -d' ' -f1-3 /proc/loadavg").c_str());
  return reference > 0 && after_play > 0 && after_login > 0 ? 0 : 1;
}
