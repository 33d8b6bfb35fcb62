// Navigation soak with playback: the real window, signed in as the demo account, plays a looping queue
// (repeat "context") from the fake service while it moves through every signed-in route and the
// overlays the screenshot table opens (bench/soak_page.h), one step every BENCH_SOAK_DWELL_MS (default
// 1200), for BENCH_SOAK_MINUTES (default 30) of moving after the warm-up (the first two cycles). At
// the warm-up and every BENCH_SOAK_SAMPLE_MINUTES (default 5) it goes to the home screen and reads the
// proportional set size (and its anonymous part) of each process of the tree (the program, its web and
// network processes) and the page's own counts (elements, listeners, timers, object URLs, query cache
// entries, the module-level stores): the raw reading, which lands wherever the web process is in the
// saw between its memory watch's looks. Then it stops moving for BENCH_SOAK_SETTLE_SECONDS (default
// 30; 0 for no settled reading), the song playing on, and reads them again: the settled reading, once
// the watch has looked at least twice (every 10 s) and the script engine has collected on its own
// while idle, so that what it reads is memory held, not garbage and caches not let go of yet. The
// pause does not count as soak time. Beside it, started at the same time, the reference: the start-up
// bench's bare window (bench/bare_webview.cpp) running the same built client, painted as the app
// paints (composited only where the app would be), without a service behind it; it moves to each
// route when the app does (the overlays it cannot open), and stops when the app stops, so both go
// through the same number of cycles. At the end, the growth of each process from the warm-up, raw and
// settled (goal: at most 5 % for the tree and for each process).
// To tell the causes apart: BENCH_SOAK_PLAYBACK=0 signs in without playing; BENCH_SOAK_NAVIGATE=0 stops
// moving after the warm-up (the reference too) and only plays; BENCH_SOAK_OVERLAYS=0 moves through the
// reference's routes only, nothing opened or clicked; QUORVANE_TEST_DEVELOPER_EXTRAS=0 starts the app
// without the inspector's hooks a test build turns on (the reference has none).
// BENCH_SOAK_LEAVE_OUT=player,insights (a comma-separated list of the groups below, or of step names)
// leaves those steps out of the app's cycle, to find which of them makes the web process grow:
//   menus     the small pop-ups: account, shortcuts, search suggestions, sidebar, playlist, track and blend
//             menus, the taste comparison's list, the privacy and sessions dialogs
//   player    the queue panel, the now playing view, the full-screen player with its lyrics, the equaliser
//   insights  the playlist's insights, its edit dialogs and its taste profile
//   pages     the album, artist, folder, playlist and track screens reached by a click (the playlist and
//             track steps after them then find nothing)
//   dates     the date picker, the previous month, the time listened, the archive's day
//   tabs      the account screen's tabs
// BENCH_SOAK_ONLY=home,dna (a comma-separated list of step names) keeps only those steps, routes too, so
// that a few screens come round often and the one that grows shows within minutes; "noop" adds a step
// that does nothing, for the cost of the control channel alone.
// QUORVANE_TEST_ENGINE_MEMORY (for the app and the reference alike): =default leaves the engine's own
// memory watch in place of the program's; =pressed keeps the web process under memory pressure, so that
// the engine lets go of its caches and collects the page's garbage every few seconds; =1024/0.4/0.55/10
// and the like weigh other settings.
// The trend: the engine collects garbage and lets go of caches in waves, so one sample against another
// says little. A thread reads both trees every BENCH_SOAK_WATCH_SECONDS (default 20) of soak time, the
// sampling pauses left out, and each process's readings (tree, program, web, network) are cut into
// windows of BENCH_SOAK_WINDOW_MINUTES (default 20): the median and highest of each window are printed as
// it completes, and at the end the verdict per process (bench/soak_windows.h; goal: the last window's
// median at most 5 % over the second's, its highest at most 5 % over the highest of the windows before
// it; three windows at least, so a 60-minute soak or longer). BENCH_SOAK_WATCH_FILE=path also writes
// every reading there, one line of tab-separated values each ("-" for a process that was not there,
// which gives no reading: a window without any has no verdict).
// bench/soak_watch.py reads the app's tree the same way from outside, beside any run.
//   tests/e2e/session.sh build/bench/bench-soak        (make bench-soak)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "playback_support.h"
#include "proc_tree.h"
#include "shell/bench_marks.h"
#include "soak_page.h"
#include "soak_windows.h"

extern char** environ;

namespace {

using namespace playback_support;
namespace fs = std::filesystem;

// Short process names, in the order they are printed; another name of the tree goes under "other".
const std::vector<std::pair<std::string, std::string>> kProcesses{
    {"program", ""}, {"web", "WebKitWebProces"}, {"network", "WebKitNetworkPr"}};

// The group a step belongs to for BENCH_SOAK_LEAVE_OUT; "" for the routes, which are always kept.
std::string group_of(const std::string& step) {
  static const std::map<std::string, std::string> groups{
      {"account menu", "menus"},          {"shortcuts", "menus"},
      {"search suggestions", "menus"},    {"sidebar create menu", "menus"},
      {"sidebar sort menu", "menus"},     {"sidebar playlist menu", "menus"},
      {"playlist menu", "menus"},         {"track menu", "menus"},
      {"blend menu", "menus"},            {"dna compare", "menus"},
      {"friends privacy", "menus"},       {"account devices", "menus"},
      {"queue panel", "player"},          {"now playing view", "player"},
      {"now playing view closed", "player"}, {"full-screen player", "player"},
      {"full-screen lyrics", "player"},   {"equalizer", "player"},
      {"full-screen player closed", "player"}, {"playlist insights", "insights"},
      {"edit playlist", "insights"},      {"playlist quick edit", "insights"},
      {"playlist dna", "insights"},       {"folder", "pages"},
      {"playlist", "pages"},              {"album", "pages"},
      {"artist", "pages"},                {"track", "pages"},
      {"time machine date picker", "dates"}, {"capsule month", "dates"},
      {"capsule time listened", "dates"}, {"archive day", "dates"},
      {"account security", "tabs"},       {"account personalize", "tabs"},
      {"account connections", "tabs"}};
  const auto at = groups.find(step);
  return at == groups.end() ? "" : at->second;
}

struct Sample {
  std::string label;
  std::string load;                      // the load average when it was read
  std::map<std::string, double> mb;      // "tree", "program", "web", "network", "other", and "<name> anon"
  std::map<std::string, double> settled;  // the same after the pause; empty without one
};

std::string load_average() { return e2e::output_of("cut -d' ' -f1-3 /proc/loadavg"); }

// PSS in MB by short name, the anonymous part of each under "<name> anon", and the pages of each that
// no other process maps under "<name> private" (which, unlike PSS, does not move when other programs on
// the machine that map the same libraries start or end).
std::map<std::string, double> tree_mb(int pid, const std::string& program) {
  std::map<std::string, double> out;
  for (const auto& [field, suffix] : {std::pair<std::string, std::string>{"Pss", ""},
                                      {"Pss_Anon", " anon"},
                                      {"Private_Clean", " private"},
                                      {"Private_Dirty", " private"}}) {
    for (const auto& [name, kb] : proc_tree::tree_pss_kb(pid, field)) {
      std::string key = "other";
      if (name.empty()) key = "tree";
      else if (name == program) key = "program";
      for (const auto& [shortName, comm] : kProcesses)
        if (!comm.empty() && name == comm) key = shortName;
      out[key + suffix] += kb / 1024.0;
    }
  }
  return out;
}

// The table's columns: PSS, then the anonymous part (the heaps) of the two processes that grow, then
// the private pages of the tree and of the web process.
const std::vector<const char*> kColumns{"tree",     "program",      "web",         "network",
                                        "program anon", "web anon", "tree private", "web private"};

// The bare window on a copy of the built client whose page moves to the route that move() names, as
// the app does: the page reads soak-control.json (written here) four times a second, and posts a
// "soak-move" mark for each move, which the window prints (counted by moves()). Stopped when the
// object goes away.
class Reference {
 public:
  Reference(const fs::path& bare, const fs::path& web_dist, const json& status, const std::string& origin) {
    const fs::path root = dir_.path() / "web";
    fs::copy(web_dist, root, fs::copy_options::recursive);
    control_ = root / "soak-control.json";
    write_control("");
    std::ofstream(root / "soak-cycle.js")
        << "addEventListener('load', () => {\n"
           "  let seen = 0;\n"
           "  const tick = () => fetch('/soak-control.json?at=' + Date.now(), { cache: 'no-store' })\n"
           "    .then((r) => r.json())\n"
           "    .then((c) => {\n"
           "      if (c.n === seen) return;\n"
           "      seen = c.n;\n"
           "      history.pushState(null, '', c.route);\n"
           "      dispatchEvent(new PopStateEvent('popstate'));\n"
           "      window.webkit.messageHandlers."
        << bench_marks::kMessageHandler
        << ".postMessage('soak-move');\n"
           "    })\n"
           "    .catch(() => {})\n"
           "    .finally(() => setTimeout(tick, 250));\n"
           "  tick();\n"
           "});\n";
    std::ifstream in(root / "index.html");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto head = page.find("</head>");
    if (head != std::string::npos) page.insert(head, "<script src=\"/soak-cycle.js\"></script>");
    std::ofstream(root / "index.html") << page;
    std::ofstream(dir_.path() / "status.json") << status.dump();
    output_ = dir_.path() / "marks.txt";
    // Painted as the app paints: composited with a software GL renderer, the bare window's web process
    // would weigh that renderer's buffers and threads, which the app's does not.
    pid_ = playback_support::spawn_bare_window(bare.string(), root.string(), (dir_.path() / "status.json").string(),
                                               origin, {"--compositing=app"}, output_.string());
  }
  ~Reference() { playback_support::stop_bare_window(pid_); }
  int pid() const { return pid_; }

  void move(const std::string& route) { write_control(route); }

  // The moves the page has made so far.
  int moves() const {
    std::ifstream in(output_);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("soak-move ", 0) == 0;
    return n;
  }

 private:
  // Written whole and renamed into place, so that the page never reads half of it.
  void write_control(const std::string& route) {
    const fs::path next = control_.string() + ".next";
    std::ofstream(next) << json{{"n", written_++}, {"route", route}}.dump();
    fs::rename(next, control_);
  }

  e2e::TempDir dir_;
  fs::path control_, output_;
  int written_ = 0;
  pid_t pid_ = -1;
};

// One table of readings (the raw ones, or the settled ones when `settled`), with the growth of each
// column from the warm-up to the last reading and to the highest one.
void print_table(const std::string& title, const std::vector<Sample>& samples, bool settled) {
  const auto reading = [&](const Sample& s) -> const std::map<std::string, double>& { return settled ? s.settled : s.mb; };
  const auto value = [&](const Sample& s, const char* k) {
    const auto at = reading(s).find(k);
    return at == reading(s).end() ? 0.0 : at->second;
  };
  std::printf("%s\n  %-26s", title.c_str(), "");
  for (const char* k : kColumns) std::printf(" %13s", k);
  std::printf("   (MB)  load average\n");
  for (const auto& s : samples) {
    std::printf("  %-26s", s.label.c_str());
    for (const char* k : kColumns) std::printf(" %13.1f", value(s, k));
    std::printf("   %s\n", s.load.c_str());
  }
  if (samples.size() < 2) return;
  for (const bool highest : {false, true}) {
    std::printf(highest ? "  growth to the highest:    " : "  growth to the last (goal: at most +5 %%):");
    for (const char* k : kColumns) {
      const double a = value(samples.front(), k);
      double b = value(samples.back(), k);
      if (highest)
        for (const auto& s : samples) b = std::max(b, value(s, k));
      if (a > 0) std::printf(" %s %+.1f %%", k, 100.0 * (b - a) / a);
    }
    std::printf("\n");
  }
}

// The soak's own clock: minutes of moving since the warm-up, the sampling pauses left out.
class SoakClock {
 public:
  void begin() {
    std::lock_guard hold(lock_);
    start_ = Clock::now();
    started_ = true;
  }
  void pause() {
    std::lock_guard hold(lock_);
    paused_at_ = Clock::now();
    pausing_ = true;
  }
  void resume() {
    std::lock_guard hold(lock_);
    paused_ += Clock::now() - paused_at_;
    pausing_ = false;
  }
  Clock::duration elapsed() {
    std::lock_guard hold(lock_);
    return started_ ? (pausing_ ? paused_at_ : Clock::now()) - start_ - paused_ : Clock::duration{};
  }
  // Minutes of soak time, or -1 before it began and during a pause.
  double minute_now() {
    std::lock_guard hold(lock_);
    if (!started_ || pausing_) return -1;
    return std::chrono::duration<double, std::ratio<60>>(Clock::now() - start_ - paused_).count();
  }

 private:
  std::mutex lock_;
  bool started_ = false, pausing_ = false;
  Clock::time_point start_, paused_at_;
  Clock::duration paused_{};
};

// The names of the windowed series, per process of each tree, in the order printed.
const std::vector<std::string> kWindowed{"tree", "program", "web", "network"};
// The processes a tree has from its start; the tree reads only while all of them are there.
const std::vector<std::string> kMembers{"program", "web", "network"};

// Reads both trees every `seconds` of soak time on a thread of its own (the sampling pauses, when the
// app stands still on the home screen, are left out), and keeps each process's PSS by minute; with
// BENCH_SOAK_WATCH_FILE, every reading is also written there as a line of tab-separated values.
class Watch {
 public:
  Watch(SoakClock& clock, int app, std::string app_name, int reference, std::string reference_name, int seconds,
        const char* file)
      : clock_(clock) {
    if (file) out_ = std::fopen(file, "w");
    if (out_) {
      std::fprintf(out_, "minute");
      for (const char* who : {"app", "reference"})
        for (const auto& k : kWindowed) std::fprintf(out_, "\t%s %s", who, k.c_str());
      std::fprintf(out_, "\n");
      std::fflush(out_);
    }
    thread_ = std::thread([=, this] {
      std::unique_lock hold(lock_);
      while (!wake_.wait_for(hold, std::chrono::seconds(seconds), [this] { return stop_; })) {
        hold.unlock();
        const double minute = clock_.minute_now();
        std::map<std::string, double> a, r;
        if (minute >= 0) {
          a = tree_mb(app, app_name);
          r = tree_mb(reference, reference_name);
        }
        hold.lock();
        if (minute < 0) continue;
        if (out_) std::fprintf(out_, "%.2f", minute);
        for (auto [readings, look] : {std::pair{&app_, &a}, std::pair{&reference_, &r}})
          for (const auto& k : kWindowed) {
            const auto mb = soak_windows::reading_of(*look, k, kMembers);
            if (mb) (*readings)[k].push_back({minute, *mb});
            if (out_) std::fprintf(out_, mb ? "\t%.1f" : "\t-", mb.value_or(0));
          }
        if (out_) {
          std::fprintf(out_, "\n");
          std::fflush(out_);
        }
      }
    });
  }
  ~Watch() {
    {
      std::lock_guard hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (out_) std::fclose(out_);
  }

  using Series = std::map<std::string, std::vector<soak_windows::Reading>>;
  static const std::vector<soak_windows::Reading>& of(const Series& series, const std::string& name) {
    static const std::vector<soak_windows::Reading> none;
    const auto at = series.find(name);
    return at == series.end() ? none : at->second;
  }
  // The readings so far of the app's tree and of the reference's.
  std::pair<Series, Series> readings() {
    std::lock_guard hold(lock_);
    return {app_, reference_};
  }

 private:
  SoakClock& clock_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  Series app_, reference_;
  std::FILE* out_ = nullptr;
  std::thread thread_;
};

// Prints the windows complete by minute `until` that are not printed yet (from window `from` on), per
// process of both trees: the median and the highest of the readings in each.
void print_windows(Watch& watch, double length, double until, std::size_t& from) {
  const auto [app, reference] = watch.readings();
  const auto count = soak_windows::windows(Watch::of(app, "tree"), length, until).size();
  for (; from < count; ++from) {
    for (const auto& [who, series] : {std::pair{"app", &app}, std::pair{"reference", &reference}}) {
      const auto first = soak_windows::windows(Watch::of(*series, "tree"), length, until)[from];
      std::printf("  window %zu (%g-%g min, %zu readings), %-9s PSS median / highest (MB):", from + 1, first.from,
                  first.to, first.readings, who);
      for (const auto& k : kWindowed) {
        const auto w = soak_windows::windows(Watch::of(*series, k), length, until)[from];
        std::printf("  %s %.1f / %.1f", k.c_str(), w.median, w.highest);
      }
      std::printf("\n");
    }
  }
  std::fflush(stdout);
}

// The trend's verdict per process of both trees over the windows complete by minute `until`.
void print_verdict(Watch& watch, double length, double until) {
  const auto [app, reference] = watch.readings();
  std::printf("trend per %g-minute window (goal: the last window's median at most +5 %% over the second's, and "
              "its highest at most +5 %% over the highest of the windows before it):\n",
              length);
  for (const auto& [who, series] : {std::pair{"app", &app}, std::pair{"reference", &reference}}) {
    std::string over, untold;
    for (const auto& k : kWindowed) {
      const auto ws = soak_windows::windows(Watch::of(*series, k), length, until);
      const auto v = soak_windows::verdict(ws);
      if (!v.ready) untold += " " + k;
      else if (!v.holds()) over += " " + k;
      if (!v.ready) {
        const auto empty = std::ranges::count_if(ws, [](const soak_windows::Window& w) { return w.readings == 0; });
        std::printf("  %s %s: no verdict (%zu complete windows, %td of them without readings: the process was not "
                    "there; three with readings are needed)\n",
                    who, k.c_str(), ws.size(), empty);
        continue;
      }
      std::printf("  %s %s: median %.1f -> %.1f MB (%+.1f %%, %s), highest %.1f -> %.1f MB (%+.1f %%, %s)\n", who,
                  k.c_str(), ws[1].median, ws.back().median, 100 * v.median_growth, v.median_holds ? "holds" : "OVER",
                  ws.back().highest / (1 + v.highest_growth), ws.back().highest, 100 * v.highest_growth,
                  v.highest_holds ? "holds" : "OVER");
    }
    std::printf("  verdict, %s: %s\n", who,
                !untold.empty() ? ("too short to tell:" + untold).c_str()
                : !over.empty() ? ("trends up:" + over).c_str()
                                : "no upward trend");
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  const int minutes = env_int("BENCH_SOAK_MINUTES", 30);
  const int dwell_ms = env_int("BENCH_SOAK_DWELL_MS", 1200);
  const int every = env_int("BENCH_SOAK_SAMPLE_MINUTES", 5);
  const int settle_s = env_int("BENCH_SOAK_SETTLE_SECONDS", 30, 0);
  const int watch_s = std::max(1, env_int("BENCH_SOAK_WATCH_SECONDS", 20));
  const double window_min = std::max(1, env_int("BENCH_SOAK_WINDOW_MINUTES", 20));
  // On unless set to 0.
  auto on = [](const char* name) {
    const char* v = std::getenv(name);
    return !v || std::string(v) != "0";
  };
  const bool play = on("BENCH_SOAK_PLAYBACK");
  const bool navigate = on("BENCH_SOAK_NAVIGATE");
  const bool overlays = on("BENCH_SOAK_OVERLAYS");
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  e2e::Keyring keyring;  // the signed-in session is kept in the Secret Service
  Service service;
  if (service.token.empty()) {
    std::fprintf(stderr, "bench-soak: could not sign in to the fake service\n");
    return 1;
  }
  service.preferences({{"crossfadeSeconds", 0}, {"volumeNormalization", false}});
  const json queue = bench_queue(service);
  // Without overlays, the app moves through the reference's cycle: its routes, nothing opened or clicked.
  std::vector<soak_page::Step> steps = soak_page::cycle();
  if (!overlays)
    std::erase_if(steps, [](const soak_page::Step& step) { return soak_page::route_of(step).empty(); });
  std::vector<std::string> left_out;
  if (const char* v = std::getenv("BENCH_SOAK_LEAVE_OUT")) {
    std::string list = v;
    for (std::size_t from = 0; from <= list.size();) {
      const auto comma = std::min(list.find(',', from), list.size());
      if (comma > from) left_out.push_back(list.substr(from, comma - from));
      from = comma + 1;
    }
  }
  for (const auto& name : left_out) {
    const bool known = std::ranges::any_of(steps, [&](const soak_page::Step& step) {
      return step.name == name || group_of(step.name) == name;
    });
    if (!known) {
      std::fprintf(stderr, "bench-soak: BENCH_SOAK_LEAVE_OUT names no group or step \"%s\"\n", name.c_str());
      return 1;
    }
  }
  std::erase_if(steps, [&](const soak_page::Step& step) {
    return std::ranges::find(left_out, step.name) != left_out.end() ||
           std::ranges::find(left_out, group_of(step.name)) != left_out.end();
  });
  if (const char* v = std::getenv("BENCH_SOAK_ONLY")) {
    const std::string list = "," + std::string(v) + ",";
    std::erase_if(steps, [&](const soak_page::Step& step) {
      return list.find("," + step.name + ",") == std::string::npos;
    });
    if (list.find(",noop,") != std::string::npos) steps.push_back({"noop", "true"});
    if (steps.empty()) {
      std::fprintf(stderr, "bench-soak: BENCH_SOAK_ONLY names no step\n");
      return 1;
    }
  }
  const auto routes = soak_page::routes();
  std::printf("navigation soak: %zu steps a cycle (%zu of them routes), %d ms each, %d minutes after the warm-up, "
              "%s, %s\n",
              steps.size(), routes.size(), dwell_ms, minutes,
              play ? (std::to_string(queue.size()) + " tracks playing (repeat context)").c_str() : "nothing playing",
              navigate ? "moving throughout" : "still after the warm-up");
  const char* engine_memory = std::getenv("QUORVANE_TEST_ENGINE_MEMORY");
  if (!left_out.empty()) std::printf("  left out: %s\n", std::getenv("BENCH_SOAK_LEAVE_OUT"));
  if (const char* v = std::getenv("BENCH_SOAK_ONLY")) std::printf("  only: %s\n", v);
  std::printf("  web process memory watch: %s\n", engine_memory ? engine_memory : "the program's");
  if (settle_s > 0)
    std::printf("  settled readings: after %d s still on the home screen at each sample (not soak time)\n", settle_s);
  std::printf("  the trend: both trees read every %d s of soak time, the median and highest per %g-minute window\n",
              watch_s, window_min);
  std::printf("  load average: %s\n", load_average().c_str());
  std::fflush(stdout);

  e2e::App app;
  start_playing(app, queue, "", play);
  const std::string program = proc_tree::process_name(app.pid());
  app.value(soak_page::install_script());
  const json status = app.value("window.__SHELL_INTERNALS__.invoke('auth_status')");
  const std::string bare = "bare-webview";
  Reference reference(here / bare, here.parent_path() / "web-dist", status, service.fake.origin());
  // The name its program runs under (its file's name, cut as the kernel cuts it), not read from the
  // process: just spawned, it may not be the bare window yet, and a name read then would leave the
  // program out of every reading.
  const std::string reference_program = bare.substr(0, 15);

  std::vector<Sample> samples, reference_samples;
  std::map<std::string, int> missed;  // steps whose action found nothing, and how often
  int cycle = 1;
  auto cycles = [&](int moves) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(moves) / static_cast<double>(routes.size()));
    return std::string(text);
  };
  auto sample = [&](const std::string& label) {
    // Counted on the same screen each time, so that the page's counts compare.
    if (navigate) {
      app.eval(soak_page::go("/home"));
      reference.move("/home");
      std::this_thread::sleep_for(std::chrono::milliseconds(dwell_ms));
    }
    const std::string load = load_average();
    Sample s{label, load, tree_mb(app.pid(), program), {}};
    Sample r{label, load, tree_mb(reference.pid(), reference_program), {}};
    const json counts = app.value("soak.counts()");
    const json playing = app.eval("(({isPlaying, progress, queueIndex}) => ({isPlaying, progress, queueIndex}))"
                                  "(__QUORVANE_TEST__.player.getState())");
    std::printf("  %-26s PSS %.1f MB (web %.1f, of it anonymous %.1f); reference %.1f (web %.1f); load %s\n"
                "    app cycle %d, reference %d moves (%s cycles); player %s\n    page: %s\n",
                label.c_str(), s.mb["tree"], s.mb["web"], s.mb["web anon"], r.mb["tree"], r.mb["web"], load.c_str(),
                cycle, reference.moves(), cycles(reference.moves()).c_str(),
                playing.value("value", json()).dump().c_str(), counts.dump().c_str());
    std::fflush(stdout);
    if (settle_s > 0) {
      // The web processes' private memory every 5 s while still, to show when it stops falling.
      std::string trace = "    settling (s: web private MB, app / reference):";
      const auto from = Clock::now();
      for (int at = 0;;) {
        char point[64];
        std::snprintf(point, sizeof point, " %d: %.0f / %.0f", at, tree_mb(app.pid(), program)["web private"],
                      tree_mb(reference.pid(), reference_program)["web private"]);
        trace += point;
        if (at >= settle_s) break;
        at = std::min(at + 5, settle_s);
        std::this_thread::sleep_until(from + std::chrono::seconds(at));
      }
      s.settled = tree_mb(app.pid(), program);
      r.settled = tree_mb(reference.pid(), reference_program);
      std::printf("%s\n    settled: PSS %.1f MB (web %.1f, of it anonymous %.1f; web private %.1f); reference %.1f "
                  "(web %.1f, of it anonymous %.1f; web private %.1f)\n",
                  trace.c_str(), s.settled["tree"], s.settled["web"], s.settled["web anon"], s.settled["web private"],
                  r.settled["tree"], r.settled["web"], r.settled["web anon"], r.settled["web private"]);
      std::fflush(stdout);
    }
    samples.push_back(std::move(s));
    reference_samples.push_back(std::move(r));
  };

  // Samples fall between steps, as soon as each is due: on a busy machine a cycle may last minutes. The
  // time spent sampling (the settling pause above all) is left out of the soak's time.
  SoakClock clock;
  auto soak_time = [&] { return clock.elapsed(); };
  Watch watch(clock, app.pid(), program, reference.pid(), reference_program, watch_s,
              std::getenv("BENCH_SOAK_WATCH_FILE"));
  std::size_t windows_printed = 0;
  int next_sample = every;
  bool done = false;
  for (; !done; ++cycle) {
    const bool moving = navigate || cycle <= 2;
    for (const auto& step : steps) {
      const auto at = Clock::now();
      if (moving) {
        if (const auto route = soak_page::route_of(step); !route.empty()) reference.move(route);
        const json answer = app.eval(step.action, 15s);
        if (!answer.value("ok", false) || answer.value("value", json()) == false) missed[step.name]++;
      }
      std::this_thread::sleep_until(at + std::chrono::milliseconds(dwell_ms));
      if (moving && step.overlay) app.eval("soak.close()");
      if (cycle <= 2 || soak_time() < std::chrono::minutes(next_sample)) continue;
      const auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(soak_time()).count();
      clock.pause();
      sample("+" + std::to_string(elapsed) + " min (cycle " + std::to_string(cycle) + ")");
      print_windows(watch, window_min, static_cast<double>(elapsed), windows_printed);
      clock.resume();
      next_sample += every;
      if (soak_time() >= std::chrono::minutes(minutes)) {
        done = true;
        break;
      }
    }
    if (cycle == 2) {
      sample("warm-up (cycle 2)");
      clock.begin();
    }
  }

  const std::string reference_title = "the reference (bare window, same client, following the app's routes; " +
                                      std::to_string(reference.moves()) + " moves, " + cycles(reference.moves()) +
                                      " cycles of " + std::to_string(routes.size()) + " routes)";
  const std::string app_title =
      "the app (development build, playing; " + std::to_string(cycle - 1) + " cycles of " + std::to_string(steps.size()) + " steps)";
  print_table(app_title + ", raw:", samples, false);
  print_table(reference_title + ", raw:", reference_samples, false);
  if (settle_s > 0) {
    print_table(app_title + ", settled:", samples, true);
    print_table(reference_title + ", settled:", reference_samples, true);
  }
  print_verdict(watch, window_min, std::chrono::duration<double, std::ratio<60>>(soak_time()).count());
  if (!missed.empty()) {
    std::printf("steps whose action found nothing (times):");
    for (const auto& [name, n] : missed) std::printf(" %s %d;", name.c_str(), n);
    std::printf("\n");
  }
  std::printf("  load average: %s\n", load_average().c_str());
  return 0;
}
