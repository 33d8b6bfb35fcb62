// Start-up and memory benchmark: the app against a bare GTK + WebKitGTK window loading the same
// built index.html, measured side by side, alternating, after one warm-up run each.
//   startup APP BARE INDEX_HTML [RUNS]
// Prints the medians of (a) process start to the main document's load-finished and (b) the
// proportional set size of the whole process tree after 5 s idle, and their ratios.
#include "proc_tree.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

static double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static double pss_mb(int root) { return proc_tree::tree_pss_kb(root)[""] / 1024.0; }

struct Sample {
  double start_ms, pss;
};

static Sample measure(const std::vector<std::string>& argv, bool app) {
  char tmpl[] = "/tmp/quorvane-bench-XXXXXX";
  fs::path home = mkdtemp(tmpl);
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  double t0 = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    if (app) setenv("QUORVANE_BENCH_REPORT", "1", 1);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[256];
  double finished = -1;
  while (fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "load-finished ", 14) == 0) {
      finished = std::atof(line + 14);
      break;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  Sample s{finished - t0, pss_mb(pid)};
  for (int p : proc_tree::process_tree(pid)) kill(p, SIGKILL);
  waitpid(pid, nullptr, 0);
  fclose(f);
  fs::remove_all(home);
  return s;
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup APP BARE INDEX_HTML [RUNS]\n");
    return 2;
  }
  const int runs = argc > 4 ? std::max(5, std::atoi(argv[4])) : 5;
  const std::vector<std::string> app{argv[1]};
  const std::vector<std::string> bare{argv[2], "file://" + fs::absolute(argv[3]).string()};
  measure(app, true);
  measure(bare, false);
  std::vector<double> app_start, app_pss, bare_start, bare_pss;
  for (int i = 0; i < runs; ++i) {
    auto a = measure(app, true);
    auto b = measure(bare, false);
    app_start.push_back(a.start_ms);
    app_pss.push_back(a.pss);
    bare_start.push_back(b.start_ms);
    bare_pss.push_back(b.pss);
  }
  const double as = median(app_start), bs = median(bare_start), ap = median(app_pss), bp = median(bare_pss);
  std::printf("cold start to load-finished (median of %d): app %.0f ms, reference %.0f ms, ratio %.2f (goal <= 1.10)\n",
              runs, as, bs, as / bs);
  std::printf("process tree PSS after 5 s idle (median of %d): app %.1f MB, reference %.1f MB, ratio %.2f (goal <= 1.10)\n",
              runs, ap, bp, ap / bp);
  return 0;
}
