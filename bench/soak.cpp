// Navigation soak with playback: the real window, signed in as the demo account, plays a looping queue
// (repeat "context") from the fake service while it moves through every signed-in route and the
// overlays the screenshot table opens (bench/soak_page.h), one step every BENCH_SOAK_DWELL_MS (default
// 1200), for BENCH_SOAK_MINUTES (default 30) after the warm-up (the first two cycles). At the warm-up
// and every 5 minutes it prints the proportional set size of each process of the tree (the program,
// its web and network processes) and the page's own counts (elements, listeners, timers, object URLs,
// query cache entries, the module-level stores), each time on the home screen. Beside it, started at
// the same time, the reference: the start-up bench's bare window (bench/bare_webview.cpp) running the
// same built client through the same routes, without a service behind it. At the end, the growth of
// each process from the warm-up (goal: at most 5 % for the tree and for each process).
// To tell the causes apart: BENCH_SOAK_PLAYBACK=0 signs in without playing; BENCH_SOAK_NAVIGATE=0 stops
// moving after the warm-up (the reference too) and only plays. QUORVANE_TEST_ENGINE_MEMORY=default
// leaves the engine's own memory watch in place of the program's; =pressed keeps the web process under
// memory pressure, so that the engine lets go of its caches and collects the page's garbage every few
// seconds: what grows then is memory the page holds.
//   tests/e2e/session.sh build/bench/bench-soak        (make bench-soak)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "playback_support.h"
#include "proc_tree.h"
#include "soak_page.h"

extern char** environ;

namespace {

using namespace playback_support;
namespace fs = std::filesystem;

// Short process names, in the order they are printed; another name of the tree goes under "other".
const std::vector<std::pair<std::string, std::string>> kProcesses{
    {"program", ""}, {"web", "WebKitWebProces"}, {"network", "WebKitNetworkPr"}};

struct Sample {
  std::string label;
  std::map<std::string, double> mb;     // "tree", "program", "web", "network", "other"
  json counts;
};

// PSS in MB by short name, and the anonymous part of each under "<name> anon".
std::map<std::string, double> tree_mb(int pid, const std::string& program) {
  std::map<std::string, double> out;
  for (const auto& [field, suffix] : {std::pair<std::string, std::string>{"Pss", ""}, {"Pss_Anon", " anon"}}) {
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

// The table's columns: PSS, then the anonymous part (the heaps) of the two processes that grow.
const std::vector<const char*> kColumns{"tree", "program", "web", "network", "program anon", "web anon"};

// The bare window on a copy of the built client whose page moves through `routes` by itself, one
// every `dwell_ms`; stopped when the object goes away.
class Reference {
 public:
  Reference(const fs::path& bare, const fs::path& web_dist, const json& status, const std::string& origin,
            const std::vector<std::string>& routes, int dwell_ms, bool keep_moving) {
    const fs::path root = dir_.path() / "web";
    fs::copy(web_dist, root, fs::copy_options::recursive);
    std::ofstream(root / "soak-cycle.js")
        << "const routes = " << json(routes).dump() << "; let next = 0;\n"
        << "const last = " << (keep_moving ? "Infinity" : "2 * routes.length") << ";\n"
        << "addEventListener('load', () => { const id = setInterval(() => { if (next >= last) return "
           "clearInterval(id); history.pushState(null, '', routes[next++ % routes.length]); "
           "dispatchEvent(new PopStateEvent('popstate')); }, "
        << dwell_ms << "); });\n";
    std::ifstream in(root / "index.html");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto head = page.find("</head>");
    if (head != std::string::npos) page.insert(head, "<script src=\"/soak-cycle.js\"></script>");
    std::ofstream(root / "index.html") << page;
    std::ofstream(dir_.path() / "status.json") << status.dump();
    pid_ = playback_support::spawn_bare_window(bare.string(), root.string(), (dir_.path() / "status.json").string(),
                                               origin);
  }
  ~Reference() { playback_support::stop_bare_window(pid_); }
  int pid() const { return pid_; }

 private:
  e2e::TempDir dir_;
  pid_t pid_ = -1;
};

void print_table(const char* title, const std::vector<Sample>& samples) {
  std::printf("%s\n  %-22s", title, "");
  for (const char* k : kColumns) std::printf(" %13s", k);
  std::printf("   (PSS, MB)\n");
  for (const auto& s : samples) {
    std::printf("  %-22s", s.label.c_str());
    for (const char* k : kColumns) {
      const auto at = s.mb.find(k);
      std::printf(" %13.1f", at == s.mb.end() ? 0.0 : at->second);
    }
    std::printf("\n");
  }
  if (samples.size() < 2) return;
  const auto& first = samples.front();
  const auto& last = samples.back();
  std::printf("  growth from the warm-up (goal: at most +5 %%):");
  for (const char* k : kColumns) {
    const double a = first.mb.count(k) ? first.mb.at(k) : 0, b = last.mb.count(k) ? last.mb.at(k) : 0;
    if (a > 0) std::printf(" %s %+.1f %%", k, 100.0 * (b - a) / a);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  const int minutes = env_int("BENCH_SOAK_MINUTES", 30);
  const int dwell_ms = env_int("BENCH_SOAK_DWELL_MS", 1200);
  const int every = env_int("BENCH_SOAK_SAMPLE_MINUTES", 5);
  // On unless set to 0.
  auto on = [](const char* name) {
    const char* v = std::getenv(name);
    return !v || std::string(v) != "0";
  };
  const bool play = on("BENCH_SOAK_PLAYBACK");
  const bool navigate = on("BENCH_SOAK_NAVIGATE");
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  e2e::Keyring keyring;  // the signed-in session is kept in the Secret Service
  Service service;
  if (service.token.empty()) {
    std::fprintf(stderr, "bench-soak: could not sign in to the fake service\n");
    return 1;
  }
  service.preferences({{"crossfadeSeconds", 0}, {"volumeNormalization", false}});
  const json queue = bench_queue(service);
  const auto steps = soak_page::cycle();
  std::printf("navigation soak: %zu steps a cycle, %d ms each, %d minutes after the warm-up, %s, %s\n",
              steps.size(), dwell_ms, minutes,
              play ? (std::to_string(queue.size()) + " tracks playing (repeat context)").c_str() : "nothing playing",
              navigate ? "moving throughout" : "still after the warm-up");
  const char* engine_memory = std::getenv("QUORVANE_TEST_ENGINE_MEMORY");
  std::printf("  web process memory watch: %s\n", engine_memory ? engine_memory : "the program's");
  std::printf("  load average: %s\n", e2e::output_of("cut -d' ' -f1-3 /proc/loadavg").c_str());
  std::fflush(stdout);

  e2e::App app;
  start_playing(app, queue, "", play);
  const std::string program = proc_tree::process_name(app.pid());
  app.value(soak_page::install_script());
  const json status = app.value("window.__SHELL_INTERNALS__.invoke('auth_status')");
  Reference reference(here / "bare-webview", here.parent_path() / "web-dist", status, service.fake.origin(),
                      soak_page::routes(), dwell_ms, navigate);

  std::vector<Sample> samples, reference_samples;
  std::map<std::string, int> missed;  // steps whose action found nothing, and how often
  auto sample = [&](const std::string& label) {
    // Counted on the same screen each time, so that the page's counts compare.
    if (navigate) {
      app.eval(soak_page::go("/home"));
      std::this_thread::sleep_for(std::chrono::milliseconds(dwell_ms));
    }
    Sample s{label, tree_mb(app.pid(), program), app.value("soak.counts()")};
    reference_samples.push_back({label, tree_mb(reference.pid(), proc_tree::process_name(reference.pid())), {}});
    const json playing = app.eval("(({isPlaying, progress, queueIndex}) => ({isPlaying, progress, queueIndex}))"
                                  "(__QUORVANE_TEST__.player.getState())");
    std::printf("  %-22s PSS %.1f MB (web %.1f, of it anonymous %.1f); player %s\n    page: %s\n", label.c_str(),
                s.mb["tree"], s.mb["web"], s.mb["web anon"], playing.value("value", json()).dump().c_str(),
                s.counts.dump().c_str());
    std::fflush(stdout);
    samples.push_back(std::move(s));
  };

  // Samples fall between steps, as soon as each is due: on a busy machine a cycle may last minutes.
  Clock::time_point start{}, next_sample = Clock::time_point::max();
  bool done = false;
  for (int cycle = 1; !done; ++cycle) {
    const bool moving = navigate || cycle <= 2;
    for (const auto& step : steps) {
      const auto at = Clock::now();
      if (moving) {
        const json answer = app.eval(step.action, 15s);
        if (!answer.value("ok", false) || answer.value("value", json()) == false) missed[step.name]++;
      }
      std::this_thread::sleep_until(at + std::chrono::milliseconds(dwell_ms));
      if (moving && step.overlay) app.eval("soak.close()");
      if (Clock::now() < next_sample) continue;
      const auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(Clock::now() - start).count();
      sample("+" + std::to_string(elapsed) + " min (cycle " + std::to_string(cycle) + ")");
      next_sample += std::chrono::minutes(every);
      if (Clock::now() - start >= std::chrono::minutes(minutes)) {
        done = true;
        break;
      }
    }
    if (cycle == 2) {
      sample("warm-up (cycle 2)");
      start = Clock::now();
      next_sample = start + std::chrono::minutes(every);
    }
  }

  print_table("the app (development build, playing):", samples);
  print_table("the reference (bare window, same client and routes, no service):", reference_samples);
  if (!missed.empty()) {
    std::printf("steps whose action found nothing (times):");
    for (const auto& [name, n] : missed) std::printf(" %s %d;", name.c_str(), n);
    std::printf("\n");
  }
  std::printf("  load average: %s\n", e2e::output_of("cut -d' ' -f1-3 /proc/loadavg").c_str());
  return 0;
}
