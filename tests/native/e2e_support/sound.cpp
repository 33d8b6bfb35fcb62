#include "e2e_support/sound.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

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

Recording record(std::chrono::milliseconds length) {
  Recording r;
  // Counted in samples, not wall time: on a loaded machine parec may take a while to connect, and a
  // recording cut by a clock would hold less than asked, or nothing. Closing the pipe ends parec.
  const size_t frames = static_cast<size_t>(kRate * length.count() / 1000);
  const std::string command = "exec parec -d @DEFAULT_MONITOR@ --raw --format=s16le --channels=2 --rate=" +
                              std::to_string(kRate) + " --latency-msec=50 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  r.samples.reserve(frames);
  std::int16_t frame[2];
  while (r.samples.size() < frames && fread(frame, sizeof frame, 1, p) == 1)
    r.samples.push_back((frame[0] + frame[1]) / 65536.0f);
  pclose(p);
  return r;
}

double rms_dbfs(const std::vector<float>& samples, size_t from, size_t count) {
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
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  const double amplitude = 2 * std::sqrt(std::max(0.0, power)) / window_sum;
  return amplitude <= 0 ? -200 : 20 * std::log10(amplitude);
}

std::vector<double> envelope(const Recording& recording, std::chrono::milliseconds window) {
  std::vector<double> levels;
  const size_t size = static_cast<size_t>(kRate * window.count() / 1000);
  for (size_t at = 0; size > 0 && at + size <= recording.samples.size(); at += size)
    levels.push_back(rms_dbfs(recording.samples, at, size));
  return levels;
}

}  // namespace sound
