// Benchmark of the api scheme proxy, run inside tests/e2e/session.sh:
//   1. the same small GET from the page through "api://localhost" and directly to the service
//      origin, 2,000 one after another and 2,000 with 64 in flight: median latency and throughput;
//   2. the proportional memory (PSS) of the program and its web-engine processes before and after
//      10,000 proxied requests.
// Prints the figures; the goals are a median latency ratio <= 1.5, a throughput ratio >= 0.7 and a
// memory growth below 10 MB.
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "proc_tree.h"
#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using proc_tree::tree_pss_kb;

// window.__bench(url, count, inFlight): latencies (ms) and the elapsed time of the whole run.
const char* kBenchHelper = R"(window.__bench = async (url, count, inFlight) => {
  const latencies = [];
  let next = 0, failed = 0;
  const worker = async () => {
    while (next < count) {
      next++;
      const t = performance.now();
      try {
        const r = await fetch(url, { headers: { accept: 'application/json' } });
        await r.text();
        if (r.status !== 200) failed++;
      } catch (e) { failed++; }
      latencies.push(performance.now() - t);
    }
  };
  const start = performance.now();
  await Promise.all(Array.from({ length: inFlight }, worker));
  const elapsed = performance.now() - start;
  latencies.sort((a, b) => a - b);
  return { median: latencies[Math.floor(latencies.length / 2)], p95: latencies[Math.floor(latencies.length * 0.95)],
           elapsed, count, failed };
}, true)";

json bench(e2e::App& app, const std::string& url, int count, int in_flight) {
  return app.value("window.__bench(" + json(url).dump() + ", " + std::to_string(count) + ", " +
                       std::to_string(in_flight) + ")",
                   600s);
}

}  // namespace

int main() {
  e2e::FakeService service;
  e2e::App app;
  app.value(kBenchHelper);
  const std::string proxied = "api://localhost/api/v1/health";
  const std::string direct = service.origin() + "/api/v1/health";

  // Warm both roads (connections, caches, preflights).
  bench(app, proxied, 200, 8);
  bench(app, direct, 200, 8);

  std::printf("api scheme proxy benchmark (GET /api/v1/health, fake service on loopback)\n");
  std::printf("%-22s %10s %10s %10s %12s %8s\n", "run", "median ms", "p95 ms", "elapsed s", "requests/s", "failed");
  for (int in_flight : {1, 64}) {
    json p = bench(app, proxied, 2000, in_flight);
    json d = bench(app, direct, 2000, in_flight);
    auto row = [](const char* name, const json& r) {
      const double elapsed = r["elapsed"].get<double>() / 1000.0;
      std::printf("%-22s %10.3f %10.3f %10.2f %12.0f %8d\n", name, r["median"].get<double>(), r["p95"].get<double>(),
                  elapsed, r["count"].get<double>() / elapsed, r["failed"].get<int>());
    };
    const std::string label = in_flight == 1 ? "sequential" : "64 in flight";
    row(("proxied, " + label).c_str(), p);
    row(("direct, " + label).c_str(), d);
    const double latency_ratio = p["median"].get<double>() / d["median"].get<double>();
    const double throughput_ratio = d["elapsed"].get<double>() / p["elapsed"].get<double>();
    std::printf("  %s: median latency ratio %.2f (goal <= 1.5), throughput ratio %.2f (goal >= 0.7)\n", label.c_str(),
                latency_ratio, throughput_ratio);
    // The page's clock has a resolution of 1 ms; the mean from the elapsed time is finer.
    std::printf("  %s: mean latency %.3f ms proxied, %.3f ms direct\n", label.c_str(),
                p["elapsed"].get<double>() / 2000 * in_flight, d["elapsed"].get<double>() / 2000 * in_flight);
  }

  // Memory: the same 10,000 requests twice; a leak keeps growing in the second round, warm-up does not.
  std::this_thread::sleep_for(2s);
  auto before = tree_pss_kb(app.pid());
  json m1 = bench(app, proxied, 10000, 64);
  std::this_thread::sleep_for(3s);
  auto after = tree_pss_kb(app.pid());
  json m2 = bench(app, proxied, 10000, 64);
  std::this_thread::sleep_for(3s);
  auto again = tree_pss_kb(app.pid());
  std::printf("memory (PSS, MB)            before  after 10k  after 20k\n");
  for (const auto& [name, kb] : again) {
    std::printf("  %-24s %7.1f  %9.1f  %9.1f\n", name.empty() ? "whole tree" : name.c_str(), before[name] / 1024.0,
                after[name] / 1024.0, kb / 1024.0);
  }
  std::printf("  growth over 10,000 proxied requests: %.1f MB (goal < 10 MB), over the next 10,000: %.1f MB; %d failed\n",
              (after[""] - before[""]) / 1024.0, (again[""] - after[""]) / 1024.0,
              m1["failed"].get<int>() + m2["failed"].get<int>());
  return 0;
}
