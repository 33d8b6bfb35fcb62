#pragma once
// What the session's sound server hears. tests/e2e/session.sh starts a private PulseAudio server with a
// null sink; these read its streams (pactl) and record its monitor (parec), so a test can tell real
// output from the silent fallback a media element plays into when no server answers.
//
//   auto heard = sound::record(1500ms);
//   EXPECT_GT(sound::rms_dbfs(heard.samples), -40);        // not silence
//   EXPECT_NEAR(sound::tone_dbfs(heard, 1000), -8, 1);       // a 1 kHz sine at -8 dBFS
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

inline constexpr int kRate = 44100;

// Whether a sound server answers this session.
bool available();

// The sink inputs (streams playing into a sink), one line each as `pactl list short sink-inputs` prints them.
std::vector<std::string> sink_inputs();

// Properties of every sink input ("application.name", "application.process.binary", "media.role"...),
// `pactl list sink-inputs` as printed.
std::string sink_input_details();

// A recording of the default sink's monitor, or of one sink input (its index, as `sink_inputs` lists it):
// mono (left and right averaged), 44.1 kHz, in [-1, 1].
struct Recording {
  std::vector<float> samples;
  double seconds() const { return static_cast<double>(samples.size()) / kRate; }
};
Recording record(std::chrono::milliseconds length, int stream = -1);

// A recording of the monitor that runs until it is stopped, for as long as an event takes to come:
//   sound::Recorder rec;
//   ASSERT_TRUE(rec.started());
//   ... wait for the event ...
//   auto heard = rec.stop();
class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Waits until the first samples have come; false when none came within `timeout`.
  bool started(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Ends the recording; what was heard from its start.
  Recording stop();

 private:
  int pid_ = -1;
  std::thread reader_;
  std::mutex m_;
  Recording heard_;
  std::atomic<bool> any_{false};
};

// Level of a whole recording (or a slice of it), in dB relative to full scale; -200 for silence.
double rms_dbfs(const std::vector<float>& samples, size_t from = 0, size_t count = static_cast<size_t>(-1));

// Level of one frequency in a recording (Goertzel), in dB relative to a full-scale sine of that frequency.
double tone_dbfs(const Recording& recording, double hz);

// RMS levels (dBFS) of consecutive windows of `window` each.
std::vector<double> envelope(const Recording& recording, std::chrono::milliseconds window);

// Levels (dBFS) of one frequency in consecutive windows of `window` each.
std::vector<double> tone_envelope(const Recording& recording, double hz, std::chrono::milliseconds window);

// The middle one of a set of levels (-200 for none). A level held through most of a recording, which a
// short gap or click in it does not move (as a loaded machine may drop a few buffers of the output).
double median(std::vector<double> levels);

}  // namespace sound
