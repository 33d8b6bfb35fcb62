// Bridge round trips: the page invokes a no-op synchronous command (offline_cancel of a track with no
// download) over and over, one after the other, timed with the page's clock in batches of 100 calls
// (the page's clock ticks in whole milliseconds, so single calls are timed per batch). Prints
// sequential round trips per second with the median and 95th-percentile latency of a call (over
// batches), then the rate with many invocations in flight. Run inside a desktop session: tests/e2e/session.sh build/bench/bench-bridge [N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support/e2e.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
  e2e::App app;
  const std::string call = "__SHELL_INTERNALS__.invoke('offline_cancel', {trackId: 'bench'})";
  // Warm-up.
  app.value("(async () => { for (let i = 0; i < 200; i++) await " + call + "; })()");

  const int batch = 100, batches = std::max(1, n / batch);
  auto times = app.value("(async () => { const t = []; for (let b = 0; b < " + std::to_string(batches) +
                             "; b++) { const s = performance.now(); for (let i = 0; i < " + std::to_string(batch) +
                             "; i++) await " + call + "; t.push((performance.now() - s) / " +
                             std::to_string(batch) + "); } return t; })()",
                         std::chrono::minutes(5));
  std::vector<double> ms = times.get<std::vector<double>>();
  std::sort(ms.begin(), ms.end());
  double total = 0;
  for (double v : ms) total += v;
  const double median = ms[ms.size() / 2], p95 = ms[ms.size() * 95 / 100];

  auto burst = app.value("(async () => { const s = performance.now(); const all = []; for (let i = 0; i < " +
                             std::to_string(n) + "; i++) all.push(" + call +
                             "); await Promise.all(all); return performance.now() - s; })()",
                         std::chrono::minutes(5));

  std::printf("bridge round trips (offline_cancel, %d calls)\n", batches * batch);
  std::printf("  sequential: %.0f round trips/s, median %.3f ms, p95 %.3f ms\n", 1000.0 * ms.size() / total, median,
              p95);
  std::printf("  in flight:  %.0f round trips/s\n", 1000.0 * n / burst.get<double>());
  return 0;
}
