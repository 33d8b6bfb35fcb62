// CPU of playback: the whole process tree of the real window (the program, its web and network
// processes), in percent of one core, while one song plays from
// the fake service, on each screen a listener keeps open while listening, with the window shown and
// hidden; beside it, in the same run, the reference: the bare WebKitGTK window (bench/bare_webview.cpp)
// playing the same stream through a Web Audio chain of the same nodes as the app's (two media
// elements, their gains and taps, the equaliser, width, balance, spatial paths, leveler, normaliser
// and limiter). Each line also tells what the sound server's monitor hears, so a silent run shows.
// With BENCH_CPU_POLICIES=1, the app is measured again on "/home" with the web view's compositing
// forced off and forced on, whatever the renderer. BENCH_CPU_MEMORY=1 measures "/home" again with the
// web process's memory watch letting go at every look (caches; caches and compiled code) and with the
// engine's own watch. BENCH_CPU_HOME_ONLY=1 measures the app on "/home" only (visible, hidden, paused),
// to tell a screen's cost from what the window's state costs; BENCH_CPU_DETAIL=1 adds, under each row,
// the CPU of each thread of the tree. The last rows come back from minimised while paused: the first
// BENCH_CPU_SECONDS after a restore from the taskbar, against the floor paused (its element; its audio
// context left running, as a plain page leaves it) and restored the same way, with a verdict on the line
// (1.5x) and on the app's audio threads, which should be idle; then the app paused and settled.
// Each row is BENCH_CPU_READINGS readings (default 3) of
// BENCH_CPU_SECONDS each (default 10), one after the other, and gives their median and range. Each row is
// set against readings of the floor in the same state (a window of its own each time, playing from the
// start), so that a drift of the machine over the run moves both sides alike: a shown row is followed at
// once, the app paused, by the floor's readings; a hidden row is read with the floor playing beside the
// app over the same seconds, each side heard on its own stream (BENCH_CPU_IN_TURN=1 reads those in turn
// too). The ratio against all the floor's readings in that state is printed beside each row, and the
// three hidden rows are also taken together.
// BENCH_CPU_HIDDEN_ROUNDS=N (default 1) takes the hidden rows N times over; taken together, the rows' own
// ratios then give their median with a 95 % interval, and whether that lies under the line. "Window
// hidden" is the app's own hide (what closing to the tray does); "minimised" is the window manager's;
// "unmapped from outside" is xdotool's, after which WebKit still tells the bare window's page it is
// visible (the program follows the unmap and hides its page).
// The reference is the floor: a plain WebKitGTK window (engine defaults, the page from a file) playing
// the same stream through the same chain, the cheapest of the bare window's variants that still does so.
// Each app row is set against the floor in the same state: visible, unmapped from outside, or hidden from
// the web view (minimised, which the app's own hide matches). BENCH_CPU_VARIANTS=1 measures every
// variant of the bare window first (see bare_webview.cpp), to tell what each part of the app's set-up costs.
//   tests/e2e/session.sh build/bench/bench-playback-cpu
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback_support.h"

extern char** environ;

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using playback_support::Clock;

// The reference page: one stream through the app's graph, built the same way, playing on its own; with
// `pauses`, paused once it has played for two seconds (its context left running, as a plain page leaves it).
std::string reference_page(const std::string& url, bool pauses = false) {
  return "<!doctype html><html><body style=\"background:#000\"><script>" + playback_support::reference_chain_script() +
         "const { ctx, elements } = referenceChain(); elements[0].loop = true;\n"
         "const start = () => ctx.state === 'running' ? (elements[0].src = " + json(url).dump() +
         ", elements[0].play()) : ctx.resume().then(start);\n"
         "start();\n" +
         (pauses ? "elements[0].addEventListener('timeupdate', () => { if (elements[0].currentTime > 2) elements[0].pause(); });\n"
                 : "") +
         "</script></body></html>";
}

// The bare window on the reference page; stopped when the object goes away.
class Reference {
 public:
  Reference(const std::string& bare, const std::string& url, const std::string& origin,
            const std::vector<std::string>& options, bool pauses = false) {
    fs::create_directories(dir_.path());
    std::ofstream(dir_.path() / "index.html") << reference_page(url, pauses);
    std::ofstream(dir_.path() / "status.json") << R"({"signedIn":false})";
    pid_ = playback_support::spawn_bare_window(bare, dir_.path().string(), (dir_.path() / "status.json").string(),
                                               origin, options);
  }
  ~Reference() { playback_support::stop_bare_window(pid_); }
  int pid() const { return pid_; }

 private:
  e2e::TempDir dir_;
  pid_t pid_ = -1;
};

// The ids of a process's windows, by its pid: the mapped ones, or all of them. All of them take in the
// toolkit's client leader, an input-only window that is never mapped.
std::vector<std::string> window_ids(int pid, bool mapped_only) {
  const std::string ids = e2e::output_of("xdotool search " + std::string(mapped_only ? "--onlyvisible " : "") + "--pid " +
                                         std::to_string(pid) + " 2>/dev/null");
  std::vector<std::string> found;
  for (size_t at = 0; at < ids.size();) {
    size_t end = ids.find('\n', at);
    if (end == std::string::npos) end = ids.size();
    if (end > at) found.push_back(ids.substr(at, end - at));
    at = end + 1;
  }
  return found;
}

// Runs `xdotool <command> <id>` on each window of a process (a minimised window is unmapped too).
void each_window(int pid, const std::string& command) {
  for (const std::string& id : window_ids(pid, false)) {
    std::system(("xdotool " + command + " " + id + " 2>/dev/null").c_str());
  }
}

// The windows of a process, hidden and shown again behind the toolkit's back. Only the windows that were
// mapped are mapped again: a client leader mapped from outside becomes a window the window manager
// manages, and once the real window is hidden, it hands its focus to that leader, which gives it back,
// without end (about 14 % of a core in the program, more in the window manager and the X server).
void show_window(int pid, bool shown) {
  static std::map<int, std::vector<std::string>> unmapped;
  if (!shown) unmapped[pid] = window_ids(pid, true);
  for (const std::string& id : unmapped[pid]) {
    const std::string command = shown ? "windowmap" : "windowunmap";
    std::system(("xdotool " + command + " --sync " + id + " 2>/dev/null").c_str());
  }
  if (shown) unmapped.erase(pid);
}

// What the web view is told and shown, for the floor to set a row against.
enum class State { visible, unmapped, minimised };
const char* state_name(State state) {
  return state == State::visible ? "visible" : state == State::unmapped ? "unmapped from outside" : "minimised";
}

struct Row {
  std::string name;
  State state = State::visible;
  std::vector<double> readings;  // % of a core, in the order taken
  double heard = 0;
  double audio = 0;  // % of a core spent by the web process's audio threads over all the readings
  double beside_audio = 0;  // the same of the floor's readings
  bool restore = false;  // read from a restore on: set against the floor restored the same way
  std::vector<double> beside;  // the floor's readings in the same state, taken just after or beside
  double beside_heard = 0;
  bool paired = false;  // the floor's readings were taken over the same seconds as the app's
  bool together = false;  // the readings of the rows before it, taken together
  std::vector<double> pair_ratios;  // of a row taken together: each of its rows' ratio to its own floor
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The readings in the order taken, as "a · b · c".
std::string listed(const std::vector<double>& values) {
  std::string text;
  char buffer[32];
  for (const double value : values) {
    std::snprintf(buffer, sizeof buffer, "%s%.1f", text.empty() ? "" : " · ", value);
    text += buffer;
  }
  return text;
}

// The distribution-free 95 % interval of the median of `values`: the k-th lowest and highest values,
// for the largest k at which a binomial(n, 1/2) count falls below k with a chance of at most 2.5 %.
// Nothing for fewer than six values, which give no such k.
std::optional<std::pair<double, double>> median_interval(std::vector<double> values) {
  const size_t n = values.size();
  if (n < 6) return std::nullopt;
  std::sort(values.begin(), values.end());
  double below = 0, term = std::pow(0.5, static_cast<double>(n));  // P(count < k), P(count = k - 1)
  size_t k = 0;
  for (size_t j = 0; j < n / 2; ++j) {  // j = k - 1
    if (below + term > 0.025) break;
    below += term;
    term *= static_cast<double>(n - j) / static_cast<double>(j + 1);
    k = j + 1;
  }
  if (k == 0) return std::nullopt;
  return std::make_pair(values[k - 1], values[n - k]);
}

// The line for a restore: its first seconds against the floor's, restored the same way; and the most the
// audio threads may spend while nothing plays (a running audio context costs several % of a core).
constexpr double kRestoreLine = 1.5;
constexpr double kIdleAudio = 0.5;

int readings_per_row() { return std::max(1, playback_support::env_int("BENCH_CPU_READINGS", 3)); }

// Whether the sound server's monitor heard anything at `dbfs`; below it, a side did not play.
bool heard(double dbfs) { return dbfs > -100; }

// The sound server's streams that a process tree plays (its web process's), by their index.
std::vector<int> streams_of(int root) {
  const std::set<int> tree = proc_tree::process_tree(root);
  std::istringstream details(sound::sink_input_details());
  std::vector<int> streams;
  int index = -1;
  const std::string owner = "application.process.id = \"";
  for (std::string line; std::getline(details, line);) {
    if (line.rfind("Sink Input #", 0) == 0) index = std::atoi(line.c_str() + 12);
    const size_t at = line.find(owner);
    if (at != std::string::npos && index >= 0 && tree.count(std::atoi(line.c_str() + at + owner.size()))) {
      streams.push_back(index);
    }
  }
  return streams;
}

// What the sound server heard: from everything that plays, or, with `root`, from that tree's own streams
// alone (the loudest of them; -200 when it has none).
double heard_level(int root = -1) {
  if (root < 0) return sound::rms_dbfs(sound::record(300ms).samples);
  double level = -200;
  for (const int stream : streams_of(root)) level = std::max(level, sound::rms_dbfs(sound::record(300ms, stream).samples));
  return level;
}

// A side being read: the name of its row and its process tree.
struct Side {
  std::string name;
  int pid;
};

// The threads that render the web process's sound (its Web Audio source and the task that feeds it), by
// their name in the process tree's listing ("<process>: <thread>").
bool audio_thread(const std::string& name) {
  const size_t colon = name.find(": ");
  return name.rfind("WebKitWebProces", 0) == 0 && colon != std::string::npos &&
         name.compare(colon + 2, 8, "webaudio") == 0;
}

// Rows of one or more sides read over the same seconds: BENCH_CPU_READINGS readings once the screen has
// settled for 3 s, or, with `at_once`, one reading taken straight away (what a change of the window costs
// while it passes). A lone side is heard on the monitor; sides read together, each on its own streams.
std::vector<Row> measure(const std::vector<Side>& sides, State state, int seconds, bool at_once = false) {
  if (!at_once) std::this_thread::sleep_for(3s);  // the screen settles first
  const int readings = at_once ? 1 : readings_per_row();
  const bool detail = std::getenv("BENCH_CPU_DETAIL") != nullptr;
  std::vector<std::map<std::string, long long>> threads_from;
  for (const Side& side : sides) {
    threads_from.push_back(playback_support::thread_ticks(side.pid));
  }
  const auto started = Clock::now();
  std::vector<Row> rows;
  for (const Side& side : sides) rows.push_back(Row{side.name, state, {}, 0});
  for (int i = 0; i < readings; ++i) {
    std::vector<long long> from;
    for (const Side& side : sides) from.push_back(playback_support::tree_ticks(side.pid));
    const auto at = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto elapsed = Clock::now() - at;
    for (size_t s = 0; s < sides.size(); ++s) {
      rows[s].readings.push_back(playback_support::cpu_percent(playback_support::tree_ticks(sides[s].pid) - from[s], elapsed));
    }
  }
  const auto elapsed = Clock::now() - started;
  for (size_t s = 0; s < sides.size(); ++s) {
    Row& row = rows[s];
    row.heard = heard_level(sides.size() > 1 ? sides[s].pid : -1);
    std::printf("  %-44s %7.1f %%  (%s; heard %.0f dBFS)\n", row.name.c_str(), median(row.readings),
                listed(row.readings).c_str(), row.heard);
    std::vector<std::pair<long long, std::string>> spent;
    long long audio = 0;
    for (const auto& [thread, ticks] : playback_support::thread_ticks(sides[s].pid)) {
      const auto before = threads_from[s].find(thread);
      const long long delta = ticks - (before == threads_from[s].end() ? 0 : before->second);
      if (delta > 0) spent.emplace_back(delta, thread);
      if (delta > 0 && audio_thread(thread)) audio += delta;
    }
    row.audio = playback_support::cpu_percent(audio, elapsed);
    if (!detail) continue;
    std::sort(spent.rbegin(), spent.rend());
    for (const auto& [ticks, thread] : spent) {
      std::printf("      %-50s %6.1f %%\n", thread.c_str(), playback_support::cpu_percent(ticks, elapsed));
    }
  }
  std::fflush(stdout);
  return rows;
}

Row measure(const std::string& name, State state, int pid, int seconds, bool at_once = false) {
  return measure({Side{name, pid}}, state, seconds, at_once).front();
}

// The floor is read from its first sound, as the app is: the page's load is not playback.
// With `root`, its own streams are listened to, for another side may be playing.
void wait_for_sound(int root = -1) {
  for (const auto until = Clock::now() + 30s; Clock::now() < until;) {
    if (heard(heard_level(root))) break;
    if (root >= 0) std::this_thread::sleep_for(100ms);  // its stream may not be there yet
  }
}

// A paused window minimised through the window manager and restored after 3 s, as a user does from the
// taskbar, and read from the moment it is restored: what coming back costs while nothing plays.
Row restore_and_read(const std::string& name, int pid, int seconds) {
  each_window(pid, "windowminimize");
  std::this_thread::sleep_for(3s);
  each_window(pid, "windowactivate");
  return measure(name, State::visible, pid, seconds, true);
}

// The floor, read just after each shown app row while the app is paused, or beside each hidden one while
// it plays: a new bare window each time, put in the row's state once it sounds and closed after its
// readings, so that it plays straight through from its start. A floor kept open and paused between its
// readings has come back silent in this engine (its element playing, its graph running, nothing heard),
// and so has one sought back or looped at its end.
class Floor {
 public:
  Floor(const std::string& bare, const std::string& url, const std::string& origin, int seconds)
      : bare_(bare), url_(url), origin_(origin), seconds_(seconds) {}

  // Readings of the floor in `state`, named after the app's row they stand beside. A floor that falls
  // silent (its element sounds for a moment, then stands still while its graph runs on, as this engine's
  // does now and then) is no floor: it is read again in a new window, up to three times in all. With
  // `app`, the floor plays beside the app, which plays on, and both are read over the same seconds, so
  // that what the machine does meanwhile falls on both alike; the app's row comes back in `app_row`.
  // One reading of the floor from the moment it is restored: played for a moment and paused, minimised
  // through the window manager, then restored, as the app's row beside it.
  Row restored(const std::string& beside) const {
    const std::string focused = e2e::output_of("xdotool getactivewindow 2>/dev/null");
    const Reference reference(bare_, url_, origin_, {"--without=plain"}, true);
    wait_for_sound();
    const double played = heard_level();
    std::this_thread::sleep_for(3s);  // paused by then, as the app is before its minimise
    Row row = restore_and_read("  floor beside " + beside, reference.pid(), seconds_);
    row.heard = played;  // it played before its pause: a silent one never started, and is no floor
    if (!focused.empty()) std::system(("xdotool windowactivate " + focused + " 2>/dev/null").c_str());
    return row;
  }

  Row read(const std::string& beside, State state, const Side* app = nullptr, Row* app_row = nullptr) const {
    // A new window takes the focus: it goes back to the window that had it, if any is shown.
    const std::string focused = e2e::output_of("xdotool getactivewindow 2>/dev/null");
    Row row;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const Reference reference(bare_, url_, origin_, {"--without=plain"});
      wait_for_sound(app != nullptr ? reference.pid() : -1);
      if (state == State::unmapped) show_window(reference.pid(), false);
      if (state == State::minimised) each_window(reference.pid(), "windowminimize");
      if (!focused.empty()) std::system(("xdotool windowactivate " + focused + " 2>/dev/null").c_str());
      const Side floor{"  floor beside " + beside, reference.pid()};
      if (app != nullptr) {
        std::vector<Row> both = measure({*app, floor}, state, seconds_);
        *app_row = both[0];
        row = both[1];
      } else {
        row = measure(floor.name, state, floor.pid, seconds_);
      }
      if (heard(row.heard)) break;
    }
    return row;
  }

 private:
  std::string bare_, url_, origin_;
  int seconds_;
};

// In-page navigation, as a link does it: the song plays on.
std::string go(const std::string& path) {
  return "(history.pushState(null, '', " + json(path).dump() + "), dispatchEvent(new PopStateEvent('popstate')), true)";
}

// The app's own window command, as the page gives it: "(name) => promise".
const std::string kWindow =
    "((name) => window.__SHELL_INTERNALS__.invoke('plugin:window|' + name, {label: 'main'}).then(() => true))";

// A stream's address without its expiry and signature, which every signing gives anew.
std::string unsigned_stream(const std::string& url) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string kept = url.substr(0, query);
  char separator = '?';
  for (size_t at = query + 1; at < url.size();) {
    size_t end = url.find('&', at);
    if (end == std::string::npos) end = url.size();
    const std::string param = url.substr(at, end - at);
    if (!param.empty() && param.rfind("exp=", 0) != 0 && param.rfind("sig=", 0) != 0) {
      kept += separator + param;
      separator = '&';
    }
    at = end + 1;
  }
  return kept;
}

void app_rows(const json& track, const std::string& stream, const std::string& playlist, const Floor& floor,
              std::vector<Row>& rows, int seconds, const std::map<std::string, std::string>& env,
              const std::string& label, bool all_screens) {
  e2e::AppOptions options;
  options.env = env;
  e2e::App app(options);
  playback_support::start_playing(app, json::array({track}), "");
  // The floor is only a floor for the stream it plays: say so when the app chose another.
  const json playing = app.eval("__QUORVANE_TEST__.engine().getActiveAudio().currentSrc");
  const std::string played = playing.value("value", json()).is_string() ? playing["value"].get<std::string>() : playing.dump();
  if (unsigned_stream(played) != unsigned_stream(stream)) {
    std::printf("  the app plays %s, the floor %s: the ratios below compare different streams\n", played.c_str(),
                stream.c_str());
  }
  // A row of the app, then the floor in the same state while the app is paused, if it was playing.
  // A hidden row's floor plays beside the app instead, both read over the same seconds: the machine's
  // wander within a minute, as large as the app's whole margin there, then falls on both alike. A shown
  // floor would cover the app's window, so the shown rows are read in turn; with BENCH_CPU_IN_TURN=1,
  // the hidden rows are too.
  const bool side_by_side = std::getenv("BENCH_CPU_IN_TURN") == nullptr;
  const std::string audio = "__QUORVANE_TEST__.engine().getActiveAudio()";
  auto row = [&](const std::string& name, State state, bool at_once = false) {
    if (side_by_side && state != State::visible && !at_once) {
      const Side side{label + name, app.pid()};
      Row app_row;
      const Row beside = floor.read(label + name, state, &side, &app_row);
      rows.push_back(app_row);
      rows.back().beside = beside.readings;
      rows.back().beside_heard = beside.heard;
      rows.back().paired = true;
      return;
    }
    rows.push_back(measure(label + name, state, app.pid(), seconds, at_once));
    const bool playing = !app.value(audio + ".paused").get<bool>();
    if (playing) {
      app.eval("__QUORVANE_TEST__.player.getState().pause(), true");
      app.wait_until(audio + ".paused", 10s);
    }
    const Row beside = floor.read(label + name, state);
    rows.back().beside = beside.readings;
    rows.back().beside_heard = beside.heard;
    if (playing) {
      app.eval("__QUORVANE_TEST__.player.getState().resume(), true");
      app.wait_until("!" + audio + ".paused", 10s);
    }
  };
  auto step = [&](const std::string& name, const std::string& expr) {
    if (!expr.empty()) app.eval(expr);
    row(name, State::visible);
  };
  step("\"/home\", visible", go("/home"));
  if (all_screens) {
    step("a playlist page, visible", go("/playlist/" + playlist));
    step("Now Playing View, visible", "__QUORVANE_TEST__.ui.getState().toggleNowPlayingPanel(), true");
    app.eval("__QUORVANE_TEST__.ui.getState().closeNowPlayingPanel(), true");
    step("full-screen player, visible", "__QUORVANE_TEST__.player.getState().setIsFullScreen(true), true");
    step("full-screen player with lyrics, visible",
         "(() => { const b = [...document.querySelectorAll('button')].find((e) => e.getAttribute('aria-label') === "
         "'Lyrics'); b && b.click(); return !!b; })()");
    app.eval("__QUORVANE_TEST__.player.getState().setIsFullScreen(false), true");
    // Each change of the window waits for its last command: the way back from the mini player ends by
    // focusing the window, which would show it again over the hide below.
    app.value("__QUORVANE_TEST__.toggleMiniPlayer().then(() => true)");
    step("mini player, visible", "");
    app.value("__QUORVANE_TEST__.toggleMiniPlayer().then(() => true)");
  }
  app.eval(go("/home"));
  // The hidden rows, BENCH_CPU_HIDDEN_ROUNDS times (default once): the line for them is close to the
  // bench's noise, and more rounds narrow the interval of their ratio.
  const int rounds = std::max(1, playback_support::env_int("BENCH_CPU_HIDDEN_ROUNDS", 1));
  const size_t first_hidden = rows.size();
  for (int round = 1; round <= rounds; ++round) {
    const std::string suffix = rounds > 1 ? " (round " + std::to_string(round) + ")" : "";
    // The song starts again first, so that none of the rows below takes in its end and the next start,
    // which the floor, read from its start, never pays.
    app.eval("__QUORVANE_TEST__.player.getState().seek(0), true");
    app.wait_until("(({progress}) => progress > 2000 && progress < 20000)(__QUORVANE_TEST__.player.getState())", 30s);
    // Hidden as closing to the tray hides it: the web view knows it is hidden.
    app.eval(kWindow + "('hide')");
    row("\"/home\", window hidden" + suffix, State::minimised);
    app.eval(kWindow + "('show')");
    // Unmapped behind the toolkit's back, as the reference is; the program follows it and hides its page.
    show_window(app.pid(), false);
    row("\"/home\", unmapped from outside" + suffix, State::unmapped);
    show_window(app.pid(), true);
    // Minimised through the window manager, as a user does: the toolkit tells the web view.
    each_window(app.pid(), "windowminimize");
    if (!app.wait_until("document.visibilityState === 'hidden'", 10s)) {
      std::printf("      the app's page saw itself visible\n");
    }
    row("\"/home\", minimised" + suffix, State::minimised);
    if (round < rounds) each_window(app.pid(), "windowactivate");
  }
  // The hidden rows are one state of the page: the program's own hide, and the two it follows. Their
  // readings against the floor's beside them give a verdict that one reading sways less; rows whose
  // floor was silent are left out.
  Row hidden{label + "\"/home\", hidden, the rows together", State::minimised};
  hidden.together = true;
  hidden.paired = true;  // while every row it takes was read beside its floor
  hidden.beside_heard = -200;
  for (size_t i = first_hidden; i < rows.size(); ++i) {
    const Row& it = rows[i];
    if (!heard(it.beside_heard) || median(it.beside) <= 0) continue;
    hidden.readings.insert(hidden.readings.end(), it.readings.begin(), it.readings.end());
    hidden.beside.insert(hidden.beside.end(), it.beside.begin(), it.beside.end());
    hidden.beside_heard = std::max(hidden.beside_heard, it.beside_heard);
    hidden.paired = hidden.paired && it.paired;
    hidden.pair_ratios.push_back(median(it.readings) / median(it.beside));
  }
  rows.push_back(hidden);
  each_window(app.pid(), "windowactivate");
  const std::string seen = "new Promise((done) => { const seen = () => document.visibilityState === 'visible' ? "
                           "done(true) : setTimeout(seen, 50); seen(); })";
  app.value(seen);
  app.eval("__QUORVANE_TEST__.player.getState().pause(), true");
  app.wait_until(audio + ".paused", 10s);
  // Paused, minimised from the taskbar and restored a moment later: the restore should cost about what it
  // costs the floor, paused and restored the same way (a repaint), and the audio threads nothing. Read
  // from the moment of the restore, so that whatever it sets going is read with it.
  std::this_thread::sleep_for(3s);
  const std::string restored = "paused, the first " + std::to_string(seconds) + " s after a restore";
  rows.push_back(restore_and_read(label + restored, app.pid(), seconds));
  app.value(seen);
  const Row beside = floor.restored(label + restored);
  rows.back().beside = beside.readings;
  rows.back().beside_heard = beside.heard;
  rows.back().beside_audio = beside.audio;
  rows.back().restore = true;
  row("paused on \"/home\", visible", State::visible);
}

// The bare window with `options`, on the reference page: visible, unmapped from outside, minimised.
std::vector<Row> reference_rows(const std::string& name, const std::vector<std::string>& options,
                                const std::string& bare, const std::string& url, const std::string& origin,
                                int seconds) {
  Reference reference(bare, url, origin, options);
  wait_for_sound();
  std::vector<Row> rows;
  rows.push_back(measure(name + ", visible", State::visible, reference.pid(), seconds));
  show_window(reference.pid(), false);
  rows.push_back(measure(name + ", unmapped from outside", State::unmapped, reference.pid(), seconds));
  show_window(reference.pid(), true);
  each_window(reference.pid(), "windowminimize");
  rows.push_back(measure(name + ", minimised", State::minimised, reference.pid(), seconds));
  return rows;
}

// The bare window's variants, each one part of the app's set-up taken away or changed.
struct Variant {
  const char* name;
  std::vector<std::string> options;
};
const Variant kVariants[] = {
    {"bare window, the app's set-up", {}},
    {"  without the shell scheme", {"--without=scheme"}},
    {"  without the user scripts", {"--without=scripts"}},
    {"  without the cache model", {"--without=cache"}},
    {"  with the default web context", {"--without=context"}},
    {"  with the default background", {"--without=background"}},
    {"  with the default autoplay policy (silent)", {"--without=autoplay"}},
    {"  compositing never", {"--compositing=never"}},
    {"  compositing always", {"--compositing=always"}},
    {"plain window", {"--without=plain"}},
    {"  compositing never", {"--without=plain", "--compositing=never"}},
    {"  compositing always", {"--without=plain", "--compositing=always"}},
};

}  // namespace

int main() {
  const int seconds = playback_support::env_int("BENCH_CPU_SECONDS", 10);
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  const std::string bare = (here / "bare-webview").string();
  playback_support::Service service;
  if (service.token.empty()) {
    std::fprintf(stderr, "bench-playback-cpu: could not sign in to the fake service\n");
    return 1;
  }
  const std::vector<json> tracks = playback_support::wav_tracks(service, 6);
  if (tracks.empty()) {
    std::fprintf(stderr, "bench-playback-cpu: no track to play\n");
    return 1;
  }
  // The longest: the rows on screen take over two minutes, and a song that ends inside one costs the
  // app a new stream that the floor, read from its start, never pays.
  const json track = *std::max_element(tracks.begin(), tracks.end(), [](const json& a, const json& b) {
    return a.value("durationMs", 0) < b.value("durationMs", 0);
  });
  const json songs = service.get("/api/v1/songs?ids=" + track["id"].get<std::string>());
  // The floor plays the very stream the app plays (a WAV); the last source offered is another format.
  const std::string url = playback_support::client_stream_url(songs["data"][0]);
  const json playlists = service.get("/api/v1/me/playlists?limit=1");
  std::string playlist = "none";
  if (playlists.contains("items") && !playlists["items"].empty()) playlist = playlists["items"][0].value("id", playlist);
  service.preferences({{"crossfadeSeconds", 0}, {"volumeNormalization", false}});

  std::printf("playback CPU (%% of one core, whole process tree; readings of %d s), one song: %s (%d s)\n", seconds,
              track.value("title", "?").c_str(), track.value("durationMs", 0) / 1000);
  std::printf("  load average: %s\n", e2e::output_of("cut -d' ' -f1-3 /proc/loadavg").c_str());
  std::vector<Row> rows;
  if (std::getenv("BENCH_CPU_VARIANTS")) {
    for (const auto& variant : kVariants) reference_rows(variant.name, variant.options, bare, url, service.fake.origin(), seconds);
  }
  const Floor floor(bare, url, service.fake.origin(), seconds);
  app_rows(track, url, playlist, floor, rows, seconds, {}, "app: ", std::getenv("BENCH_CPU_HOME_ONLY") == nullptr);
  if (std::getenv("BENCH_CPU_POLICIES")) {
    app_rows(track, url, playlist, floor, rows, seconds, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
             "compositing off: ", false);
    app_rows(track, url, playlist, floor, rows, seconds, {{"QUORVANE_COMPOSITING", "always"}}, "compositing on: ",
             false);
  }
  if (std::getenv("BENCH_CPU_MEMORY")) {
    // The web process's memory watch at work: thresholds so low that every look lets go, to weigh what
    // a release costs while a song plays, against the rows above, where a fresh window stays below them.
    for (const auto& [name, setting] : std::vector<std::pair<std::string, std::string>>{
             {"caches let go every 10 s: ", "1024/0.01/0.99/10"},
             {"and code every 10 s: ", "1024/0.01/0.02/10"},
             {"and code every 5 s: ", "pressed"},
             {"engine's own watch: ", "default"}}) {
      app_rows(track, url, playlist, floor, rows, seconds, {{"QUORVANE_TEST_ENGINE_MEMORY", setting}}, name, false);
    }
  }
  // Every reading of the floor in a state, over the whole run: how far the machine drifted.
  std::map<State, std::vector<double>> pooled;
  // A silent floor did not play: its readings are no floor.
  for (const Row& row : rows) {
    if (!row.together && !row.restore && heard(row.beside_heard)) pooled[row.state].insert(pooled[row.state].end(), row.beside.begin(), row.beside.end());
  }
  std::printf("ratios of medians against the floor read just after or beside, in the same state (goal: visible\n"
              "<= 2x, hidden <= 1.2x), the lowest and highest ratio two readings give (of a hidden row, two taken\n"
              "over the same seconds), and the ratio against all the floor's readings in that state over the run:\n");
  for (const Row& row : rows) {
    const double base = median(row.beside);
    if (base <= 0 || row.readings.empty()) continue;
    if (!heard(row.beside_heard)) {
      std::printf("  %-44s the floor beside it was silent: no ratio\n", row.name.c_str());
      continue;
    }
    // Readings taken over the same seconds are set against each other; others, any against any.
    double low = 0, high = 0;
    if (row.paired) {
      std::vector<double> ratios;
      for (size_t i = 0; i < row.readings.size() && i < row.beside.size(); ++i) {
        if (row.beside[i] > 0) ratios.push_back(row.readings[i] / row.beside[i]);
      }
      if (!ratios.empty()) {
        const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
        low = *least;
        high = *most;
      }
    } else {
      const double floor_low = *std::min_element(row.beside.begin(), row.beside.end());
      const double floor_high = *std::max_element(row.beside.begin(), row.beside.end());
      low = floor_high > 0 ? *std::min_element(row.readings.begin(), row.readings.end()) / floor_high : 0;
      high = floor_low > 0 ? *std::max_element(row.readings.begin(), row.readings.end()) / floor_low : 0;
    }
    std::printf("  %-44s %6.2fx  (%.2f-%.2f)", row.name.c_str(), median(row.readings) / base, low, high);
    if (!row.together && !row.restore) std::printf("  all: %.2fx", median(row.readings) / median(pooled[row.state]));
    std::printf("\n");
    if (row.restore) {
      const double ratio = median(row.readings) / base;
      const bool idle = row.audio <= kIdleAudio;
      std::printf("  %-44s goal <= %.1fx the floor restored the same way, audio threads idle (<= %.1f %%): the app's\n"
                  "  %-44s audio threads %.1f %% (the floor's %.1f %%): %s\n"
                  "  %-44s (without the audio threads of either side: %.2fx)\n",
                  "", kRestoreLine, kIdleAudio, "", row.audio, row.beside_audio,
                  ratio <= kRestoreLine && idle ? "met" : ratio > kRestoreLine ? "not met (the restore)" : "not met (the audio threads)",
                  "", base - row.beside_audio > 0 ? (median(row.readings) - row.audio) / (base - row.beside_audio) : 0.0);
    }
    if (const auto interval = median_interval(row.pair_ratios)) {
      const double line = row.state == State::visible ? 2.0 : 1.2;
      std::printf("  %-44s its %zu rows' own ratios: median %.2fx, 95 %% interval %.2f-%.2fx: %s\n", "",
                  row.pair_ratios.size(), median(row.pair_ratios), interval->first, interval->second,
                  interval->second <= line ? "under the line" : interval->first > line ? "over the line"
                                                                                       : "across the line");
    }
  }
  for (const auto& [state, readings] : pooled) {
    std::printf("  the floor %s: median %.1f %%, %s\n", state_name(state), median(readings), listed(readings).c_str());
  }
  std::printf("  load average: %s\n", e2e::output_of("cut -d' ' -f1-3 /proc/loadavg").c_str());
  return 0;
}
