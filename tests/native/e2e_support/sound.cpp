/*
 * Records what the sound server plays, through the pactl and parec tools, and turns it into levels
 * in decibels. Both ways of recording average each 16-bit stereo frame into one float sample:
 * record blocks until it has the number asked for, while Recorder forks parec and a thread gathers
 * samples until stop. That thread shares the samples with its owner under a mutex, and sets an
 * atomic flag that started polls.
 */
#include "e2e_support/sound.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e_support/e2e.h"

namespace sound {

bool available() { return std::system("pactl info >/dev/null 2>&1") == 0; }

std::vector<std::string> sink_inputs() {
  std::vector<std::string> lines;
  std::istringstream in(e2e::output_of("pactl list short sink-inputs"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string sink_input_details() { return e2e::output_of("pactl list sink-inputs"); }

Recording record(std::chrono::milliseconds length, int stream) {
  Recording r;
  // Counted in samples, not wall time: on a loaded machine parec may take a while to connect, and a
  // recording cut by a clock would hold less than asked, or nothing. Closing the pipe ends parec.
  const size_t frames = static_cast<size_t>(kRate * length.count() / 1000);
  // parec's complaints go to a file of their own, shown when the recording ends short: a recorder that
  // stopped early is a failure of its own, never a recording of silence.
  char errors[] = "/tmp/quorvane-parec.XXXXXX";
  const int errors_fd = mkstemp(errors);
  if (errors_fd < 0) {
    ADD_FAILURE() << "no file for the recorder's errors: " << std::strerror(errno);
    return r;
  }
  close(errors_fd);
  const std::string source = stream < 0 ? "-d @DEFAULT_MONITOR@" : "--monitor-stream=" + std::to_string(stream);
  // With exec the shell becomes parec, so the status that pclose returns is parec's own.
  const std::string command = "exec parec " + source + " --raw --format=s16le --channels=2 --rate=" +
                              std::to_string(kRate) + " --latency-msec=50 2>" + errors;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "the recorder did not start: " << std::strerror(errno);
    unlink(errors);
    return r;
  }
  r.samples.reserve(frames);
  std::int16_t frame[2];
  // Each read takes one 4-byte frame. The sum is made in int, so two samples of -32768 give -65536
  // and then exactly -1.
  while (r.samples.size() < frames && fread(frame, sizeof frame, 1, p) == 1)
    r.samples.push_back((frame[0] + frame[1]) / 65536.0f);
  // The status is reported only for a short recording, because closing the pipe on a parec that is
  // still writing ends it, which is no failure.
  const int status = pclose(p);
  if (r.samples.size() < frames) {
    std::ifstream said(errors);
    const std::string text{std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()};
    ADD_FAILURE() << "the recorder stopped after " << r.samples.size() << " of " << frames << " samples (parec "
                  << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                        : "status " + std::to_string(status))
                  << "): " << text;
  }
  unlink(errors);
  return r;
}

Recorder::Recorder() {
  const std::string rate = "--rate=" + std::to_string(kRate);
  const char* const argv[] = {"parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--channels=2",
                              rate.c_str(), "--latency-msec=50", nullptr};
  int fds[2];
  // Close-on-exec keeps the pipe out of other programs this process starts, where an open write
  // end would hide the end from the reader. If this fails, pid_ stays -1 and no thread starts, so
  // started times out and stop returns an empty recording.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  // The parent must drop its write end, or read would never report the end after parec exits.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  reader_ = std::thread([this, fd = fds[0]] {
    std::string pending;
    for (;;) {
      char buf[8192];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      // A read can end inside a frame: of 10 bytes, 8 are used now and 2 wait for the next read.
      const size_t whole = pending.size() / 4 * 4;
      std::lock_guard lock(m_);
      for (size_t at = 0; at < whole; at += 4) {
        std::int16_t frame[2];
        std::memcpy(frame, pending.data() + at, 4);
        heard_.samples.push_back((frame[0] + frame[1]) / 65536.0f);
      }
      pending.erase(0, whole);
      if (whole > 0) any_ = true;
    }
    close(fd);
  });
}

Recorder::~Recorder() { stop(); }

bool Recorder::started(std::chrono::milliseconds timeout) {
  return e2e::eventually([this] { return any_.load(); }, timeout);
}

Recording Recorder::stop() {
  // The order matters: parec's exit closes the write end, the reader drains the pipe and ends, and
  // only then can join return. With pid_ back at -1 the destructor can call this again without
  // signalling a reused process number.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(m_);
  return heard_;
}

double rms_dbfs(const std::vector<float>& samples, size_t from, size_t count) {
  // Compares count with what is left, since from + count could overflow with the default count.
  // With 100 samples, from 90 and count 20, 20 exceeds 10 and end is 100.
  const size_t end = count > samples.size() - std::min(from, samples.size()) ? samples.size() : from + count;
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < end; ++i, ++n) sum += static_cast<double>(samples[i]) * samples[i];
  if (n == 0 || sum == 0) return -200;
  // Relative to a full-scale sine (RMS 1/sqrt 2), as level meters read a sine's level.
  return 20 * std::log10(std::sqrt(sum / n) * std::sqrt(2.0));
}

double tone_dbfs(const Recording& recording, double hz) {
  const auto& x = recording.samples;
  if (x.empty()) return -200;
  // Goertzel with a Hann window; the amplitude of a sine of that frequency, corrected for the window.
  const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0, window_sum = 0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    const double h = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
    window_sum += h;
    const double s = x[i] * h + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // The squared magnitude, which rounding can leave just below zero, hence the max below. The
  // factor 2 makes up for the half of a sine that lies at the negative frequency.
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  const double amplitude = 2 * std::sqrt(std::max(0.0, power)) / window_sum;
  return amplitude <= 0 ? -200 : 20 * std::log10(amplitude);
}

std::vector<double> envelope(const Recording& recording, std::chrono::milliseconds window) {
  std::vector<double> levels;
  const size_t size = static_cast<size_t>(kRate * window.count() / 1000);
  // A window of zero samples would never advance, so it gives no levels. A shorter rest is left
  // out: with 100 ms (4410 samples), 46305 samples give 10 levels.
  for (size_t at = 0; size > 0 && at + size <= recording.samples.size(); at += size)
    levels.push_back(rms_dbfs(recording.samples, at, size));
  return levels;
}

std::vector<double> tone_envelope(const Recording& recording, double hz, std::chrono::milliseconds window) {
  std::vector<double> levels;
  const size_t size = static_cast<size_t>(kRate * window.count() / 1000);
  for (size_t at = 0; size > 0 && at + size <= recording.samples.size(); at += size) {
    Recording slice;
    slice.samples.assign(recording.samples.begin() + at, recording.samples.begin() + at + size);
    levels.push_back(tone_dbfs(slice, hz));
  }
  return levels;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle one: -20 for
// -40, -30, -20, -10.
double median(std::vector<double> levels) {
  if (levels.empty()) return -200;
  auto middle = levels.begin() + levels.size() / 2;
  std::nth_element(levels.begin(), middle, levels.end());
  return *middle;
}

}  // namespace sound
