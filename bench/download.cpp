// Song download throughput and memory: offline_download against `curl -o` for one 100 MB body from a
// loopback server (with Content-Length), both writing to the same file system; alternating, median
// of the runs after a warm-up. Then the peak memory of a process that downloads 10 MB and one that
// downloads 100 MB (the body is streamed, so the two should be about equal). A new download is timed,
// and beside it one that replaces a stored song, which waits for the disk before the rename.
//   bench-download [folder]   (default: a temporary folder under the build's file system, ".")
// BENCH_DOWNLOAD_RUNS sets the number of timed runs of each (default 5).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "offline/download.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kLarge = 100ull << 20, kSmall = 10ull << 20;

// A loopback server process that answers every GET /<n> with the first n bytes of `file`
// (sendfile). A process of its own, so the measured children fork from a process without threads.
int serve(const fs::path& file, pid_t& server) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 16);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  server = fork();
  if (server != 0) {
    close(listener);
    return ntohs(a.sin_port);
  }
  [&] {
    for (;;) {
      int c = accept(listener, nullptr, nullptr);
      if (c < 0) continue;
      std::thread([c, file] {
        char buf[4096];
        std::string req;
        while (req.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          req.append(buf, n);
        }
        std::uint64_t n = std::stoull(req.substr(req.find('/') + 1));
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(n) + "\r\nConnection: close\r\n\r\n";
        (void)!send(c, head.data(), head.size(), MSG_NOSIGNAL);
        int fd = open(file.c_str(), O_RDONLY);
        off_t off = 0;
        while (static_cast<std::uint64_t>(off) < n) {
          if (sendfile(c, fd, &off, n - off) <= 0) break;
        }
        close(fd);
        close(c);
      }).detach();
    }
  }();
  _exit(0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Run {
  double seconds;  // wall-clock time
  long peak_kib;   // peak resident memory
  double cpu;      // user and system time, seconds: the fairer figure on a busy machine
};

// Runs `fn` in a child process and measures it.
template <class F>
Run in_child(F fn) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(fn() ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a download failed\n");
    std::exit(1);
  }
  const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {seconds, usage.ru_maxrss, secs(usage.ru_utime) + secs(usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = fs::absolute(argc > 1 ? argv[1] : ".") / ("bench-download-" + std::to_string(getpid()));
  fs::create_directories(base / "data");
  const fs::path source = base / "source.bin";
  {
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 % 251);
    for (std::uint64_t i = 0; i < kLarge / block.size(); ++i) out << block;
  }
  pid_t server = -1;
  const int port = serve(source, server);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string data = (base / "data").string();
  auto env = [data](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_DATA_HOME") return data;
    return std::nullopt;
  };
  // `replacing`: the song is stored already (the earlier download stays), else a new download.
  auto ours = [&](std::uint64_t n, bool replacing = false) {
    if (!replacing) fs::remove_all(base / "data");
    return in_child([&] {
      auto r = offline::offline_download("bench", url + std::to_string(n), env);
      return std::holds_alternative<offline::Saved>(r) && std::get<offline::Saved>(r).bytes == n;
    });
  };
  const std::string curl_out = (base / "curl.bin").string();
  auto curl = [&](std::uint64_t n) {
    return in_child([&] {
      execlp("curl", "curl", "-s", "-f", "-o", curl_out.c_str(), (url + std::to_string(n)).c_str(), nullptr);
      return false;
    });
  };

  ours(kLarge);
  curl(kLarge);
  if (double load[3]; getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::vector<double> our_times, curl_times, our_cpu, curl_cpu, replace_times;
  const char* runs_text = std::getenv("BENCH_DOWNLOAD_RUNS");  // more runs steady a busy machine's figures
  const int runs = std::max(1, runs_text ? std::atoi(runs_text) : 5);
  for (int i = 0; i < runs; ++i) {
    const Run a = ours(kLarge), b = curl(kLarge);
    replace_times.push_back(ours(kLarge, true).seconds);
    our_times.push_back(a.seconds);
    our_cpu.push_back(a.cpu);
    curl_times.push_back(b.seconds);
    curl_cpu.push_back(b.cpu);
  }
  const double mb = static_cast<double>(kLarge) / (1 << 20);
  const double our_rate = mb / median(our_times), curl_rate = mb / median(curl_times);
  std::printf("100 MB download: offline_download %.0f MB/s, curl -o %.0f MB/s, ratio %.2f (goal >= 0.90)\n", our_rate,
              curl_rate, our_rate / curl_rate);
  std::printf("  replacing a stored song (synced before the rename): %.0f MB/s, ratio %.2f\n",
              mb / median(replace_times), mb / median(replace_times) / curl_rate);
  std::printf("  CPU time per download: offline_download %.0f ms, curl -o %.0f ms\n", median(our_cpu) * 1000,
              median(curl_cpu) * 1000);

  std::vector<double> small_rss, large_rss;
  for (int i = 0; i < 3; ++i) {
    small_rss.push_back(static_cast<double>(ours(kSmall).peak_kib));
    large_rss.push_back(static_cast<double>(ours(kLarge).peak_kib));
  }
  std::printf("peak resident memory of the downloading process: 10 MB body %.1f MB, 100 MB body %.1f MB (+%.1f MB)\n",
              median(small_rss) / 1024, median(large_rss) / 1024, (median(large_rss) - median(small_rss)) / 1024);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(base);
  return 0;
}
