// Start-up and memory benchmark: the app against the same built client in a bare WebKitGTK window
// (bare-webview), like for like. Run inside a private desktop session (tests/e2e/session.sh).
//   startup APP BARE WEB_DIST [RUNS]
// First a signed-in run of the app against the fake service prepares one profile (the session in this
// session's Secret Service, the client's start-up cache and device id in the web view's storage) and
// records the session status for the reference's stand-in bridge. Then both programs start from fresh
// copies of that profile, one warm-up run each and RUNS (at least 5) alternating runs, and the medians
// of these figures are printed with their app/reference ratios:
//   - process start to the main loop's first idle moment, once the window is up (reported);
//   - process start to the main document's load-finished (goal <= 1.10);
//   - process start to the first paint of the signed-in frame at "/home" from the start-up cache;
//   - the proportional set size of the whole process tree after 5 s idle (goal <= 1.10).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "proc_tree.h"
#include "shell/bench_marks.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

std::map<std::string, std::string> profile_env(const fs::path& home) {
  return {{"HOME", home.string()},
          {"XDG_DATA_HOME", (home / ".local/share").string()},
          {"XDG_CONFIG_HOME", (home / ".config").string()},
          {"XDG_CACHE_HOME", (home / ".cache").string()},
          {"XDG_STATE_HOME", (home / ".local/state").string()}};
}

// A signed-in run of the app leaves the profile; answers the session status it had.
nlohmann::json prepare(const fs::path& profile) {
  e2e::AppOptions options;
  options.env = profile_env(profile);
  e2e::App app(options);
  auto status = app.value("window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', "
                          "password: 'correct horse battery'})");
  app.value("(setTimeout(() => location.assign('/home'), 0), true)");
  if (!app.wait_until("location.pathname === '/home' && document.querySelector('[data-testid=main-panel]')", 60s) ||
      !app.wait_until("(() => { try { return JSON.parse(localStorage.getItem('quorvane:startup-cache:v2'))"
                      ".entries.length >= 2; } catch (e) { return false; } })()",
                      60s)) {
    std::fprintf(stderr, "startup: the prepared run did not reach the signed-in frame with its start-up cache\n");
    std::exit(1);
  }
  status = app.value("window.__SHELL_INTERNALS__.invoke('auth_status')");
  // Quit as the tray does, so the web view writes its storage out.
  app.value("(window.webkit.messageHandlers.quorvaneTestQuit.postMessage(null), true)");
  if (!app.wait_exit(20s)) std::fprintf(stderr, "startup: the prepared run did not end\n");
  return status;
}

struct Sample {
  double idle = -1, load = -1, paint = -1, pss = 0;
  std::map<std::string, double> pss_by_process;  // MB per process name
};

// One cold start from a copy of the profile: its marks, then its memory after 5 s idle.
Sample measure(const std::vector<std::string>& argv, const fs::path& profile,
               const std::map<std::string, std::string>& extra_env) {
  char tmpl[] = "/tmp/quorvane-bench-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  fs::copy(profile, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  auto env = profile_env(home);
  env.insert(extra_env.begin(), extra_env.end());
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    unsetenv("QUORVANE_TEST_CONTROL");
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  close(out[1]);
  Sample s;
  std::string buffer;
  const double deadline = start + 60000;
  while ((s.idle < 0 || s.load < 0 || s.paint < 0) && now_ms() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char chunk[512];
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, n);
    for (size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
      const std::string line = buffer.substr(0, nl);
      const std::string idle_mark = std::string(bench_marks::kFirstIdle) + " ";
      if (line.rfind(idle_mark, 0) == 0 && s.idle < 0) s.idle = std::atof(line.c_str() + idle_mark.size()) - start;
      if (line.rfind("load-finished ", 0) == 0 && s.load < 0) s.load = std::atof(line.c_str() + 14) - start;
      if (line.rfind("frame-painted ", 0) == 0 && s.paint < 0) s.paint = std::atof(line.c_str() + 14) - start;
    }
  }
  std::this_thread::sleep_for(5s);
  for (const auto& [name, kb] : proc_tree::tree_pss_kb(pid)) {
    if (name.empty()) s.pss = kb / 1024.0;
    else s.pss_by_process[name] = kb / 1024.0;
  }
  for (int p : proc_tree::process_tree(pid)) kill(p, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  // The web engine's helpers may outlive the kill by a moment; let them go before the next run.
  std::this_thread::sleep_for(1s);
  fs::remove_all(home);
  return s;
}

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup APP BARE WEB_DIST [RUNS]\n");
    return 2;
  }
  const int runs = argc > 4 ? std::max(5, std::atoi(argv[4])) : 5;
  e2e::Keyring keyring;
  e2e::FakeService service;
  e2e::TempDir scratch;
  const fs::path profile = scratch.path() / "profile";
  fs::create_directories(profile);
  const nlohmann::json status = prepare(profile);
  if (status.value("signedIn", false) != true) {
    std::fprintf(stderr, "startup: the prepared run is not signed in: %s\n", status.dump().c_str());
    return 1;
  }
  const fs::path status_file = scratch.path() / "status.json";
  std::ofstream(status_file) << status.dump();

  const std::vector<std::string> app{argv[1]};
  const std::vector<std::string> bare{argv[2], fs::absolute(argv[3]).string(), status_file.string(), service.origin()};
  const std::map<std::string, std::string> app_env{{"QUORVANE_BENCH_REPORT", "1"},
                                                   {"QUORVANE_TEST_SERVICE_ORIGIN", service.origin()}};
  const std::map<std::string, std::string> bare_env;

  const std::string load_before = load_average();
  measure(app, profile, app_env);
  measure(bare, profile, bare_env);
  std::vector<double> app_idle, app_load, app_paint, app_pss, bare_idle, bare_load, bare_paint, bare_pss;
  std::map<std::string, std::vector<double>> app_parts, bare_parts;
  for (int i = 0; i < runs; ++i) {
    const Sample a = measure(app, profile, app_env);
    const Sample b = measure(bare, profile, bare_env);
    app_idle.push_back(a.idle);
    bare_idle.push_back(b.idle);
    app_load.push_back(a.load);
    app_paint.push_back(a.paint);
    app_pss.push_back(a.pss);
    bare_load.push_back(b.load);
    bare_paint.push_back(b.paint);
    bare_pss.push_back(b.pss);
    for (const auto& [name, mb] : a.pss_by_process) app_parts[name].push_back(mb);
    for (const auto& [name, mb] : b.pss_by_process) bare_parts[name].push_back(mb);
    std::printf("  run %d: app %.0f / %.0f / %.0f ms, %.1f MB; reference %.0f / %.0f / %.0f ms, %.1f MB\n", i + 1,
                a.idle, a.load, a.paint, a.pss, b.idle, b.load, b.paint, b.pss);
  }
  auto row = [&](const char* what, const std::vector<double>& a, const std::vector<double>& b, const char* unit,
                 const char* goal) {
    const double ma = median(a), mb = median(b);
    if (ma < 0 || mb < 0) {
      std::printf("%s: no figure (app %.1f, reference %.1f: a mark was missing)\n", what, ma, mb);
      return;
    }
    std::printf("%s: app %.1f %s, reference %.1f %s, ratio %.2f%s\n", what, ma, unit, mb, unit, ma / mb, goal);
  };
  std::printf("start-up, app against the same client in a bare web view from copies of one signed-in profile\n");
  std::printf("(medians of %d alternating runs after a warm-up; load average %s before, %s after)\n", runs,
              load_before.c_str(), load_average().c_str());
  row("cold start to the main loop's first idle", app_idle, bare_idle, "ms", " (reported)");
  row("cold start to load-finished", app_load, bare_load, "ms", " (goal <= 1.10)");
  row("cold start to the signed-in frame painted at /home from the start-up cache", app_paint, bare_paint, "ms",
      " (reported)");
  row("process tree PSS after 5 s idle", app_pss, bare_pss, "MB", " (goal <= 1.10)");
  std::printf("  by process (median MB): app");
  for (const auto& [name, values] : app_parts) std::printf(" %s %.1f", name.c_str(), median(values));
  std::printf("; reference");
  for (const auto& [name, values] : bare_parts) std::printf(" %s %.1f", name.c_str(), median(values));
  std::printf("\n");
  return 0;
}
