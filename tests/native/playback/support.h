#pragma once
// Shared pieces of the playback end-to-end tests: the fake service with a signed-in test client that
// looks up stream links, a media element started in the page, what the sound server hears, and the
// desktop's media players.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"

namespace playback_e2e {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The fake service, and the demo account's token for the test's own lookups.
struct Service {
  e2e::FakeService fake;
  std::string token;

  Service() {
    auto answer = e2e::http("POST", fake.origin() + "/api/v1/auth/login",
                            R"({"email":"demo@quorvane.test","password":"correct horse battery"})",
                            {"content-type: application/json"});
    auto body = json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("accessToken")) token = body["accessToken"];
    EXPECT_FALSE(token.empty()) << answer.status << " " << answer.body;
  }

  // The stream link of one of a track's sources, by its quality label.
  std::string source(const std::string& track, const std::string& quality) {
    auto answer = e2e::http("GET", fake.origin() + "/api/v1/songs?ids=" + track, {}, {"authorization: Bearer " + token});
    auto body = json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("data") && !body["data"].empty())
      for (const auto& s : body["data"][0]["downloadUrl"])
        if (s["quality"] == quality) return s["url"];
    ADD_FAILURE() << "no " << quality << " source for " << track << ": " << answer.body;
    return {};
  }

  // Fetches a link once from the test, so a compressed variant is encoded before the page asks.
  void warm(const std::string& url) { EXPECT_EQ(e2e::http("GET", url).status, 200) << url; }
};

// JavaScript: a new audio element kept as window[name] (crossOrigin "anonymous", as the player makes
// them) playing `url`; "playing" once it plays, {error: code} on a media error.
inline std::string start(const std::string& name, const std::string& url) {
  return "new Promise(r => { const a = new Audio(); window." + name + " = a; a.crossOrigin = 'anonymous'; "
         "a.preload = 'auto'; a.onplaying = () => r('playing'); "
         "a.onerror = () => r({error: a.error ? a.error.code : 0}); a.src = " + json(url).dump() +
         "; a.play().catch(() => {}); })";
}

// What the monitor hears steadily once sound arrives: its level (dBFS), and for each tenth of a second it
// was taken from, the level of what sounded in it and the share of it lost to gaps, so that a failing
// case shows whether a level was wrong throughout or the sound broke up. It reads as its level.
struct Heard {
  double level = -200;
  std::vector<double> tenths;
  std::vector<double> gaps;  // 0 to 1, for each tenth
  int recordings = 0;        // how many recordings were taken before this one was kept
  operator double() const { return level; }
};

inline std::ostream& operator<<(std::ostream& out, const Heard& heard) {
  out << heard.level << " dBFS (tenths:";
  for (double tenth : heard.tenths) out << ' ' << std::round(tenth * 10) / 10;
  out << "; gaps:";
  for (double gap : heard.gaps) out << ' ' << std::lround(gap * 100) << '%';
  return out << "; after " << heard.recordings << " recordings)";
}

// Each tenth of a second of a recording: the level (dBFS, against a full-scale sine) of what sounded in
// it, and the share of it lost to gaps, silences of 2 ms or more. A gap is what the sink plays when the
// engine's output falls behind: on a loaded machine the sound breaks up for a moment and plays on. The
// level leaves the gaps out, so a sound that breaks up keeps its level while a volume not applied or two
// streams at once still show; a tenth that is mostly gap reads as silence (-200).
inline void tenths_of(const sound::Recording& recording, Heard& heard) {
  const size_t size = sound::kRate / 10, least = sound::kRate / 500;
  heard.tenths.clear();
  heard.gaps.clear();
  for (size_t at = 0; at + size <= recording.samples.size(); at += size) {
    double sum = 0;
    size_t sounding = 0, lost = 0, run = 0;
    const auto end_run = [&] {
      if (run >= least) {
        lost += run;
      } else {
        sounding += run;  // a sine's own crossing of zero
      }
      run = 0;
    };
    for (size_t i = at; i < at + size; ++i) {
      const double v = recording.samples[i];
      if (std::abs(v) < 1e-4) {
        ++run;
        continue;
      }
      end_run();
      sum += v * v;
      ++sounding;
    }
    end_run();
    heard.gaps.push_back(static_cast<double>(lost) / static_cast<double>(size));
    heard.tenths.push_back(sounding < size / 5 || sum == 0
                               ? -200
                               : 20 * std::log10(std::sqrt(sum / static_cast<double>(sounding)) * std::sqrt(2.0)));
  }
}

// The level the monitor hears steadily once sound arrives: once a recording of `ms` is heard through most
// of its length, the median of the tenths of a second of the next one, so that a moment the loaded machine
// dropped does not lower it, while a level that is wrong throughout (two streams at once, a volume not
// applied) still shows. A recording that only catches a moment of sound is no arrival: on a loaded machine
// a start may sound for a moment and then wait for its stream (the player shows it stalled) before it
// plays on. A start may also sound for a moment and then stand still and silent: the player starts such a
// track afresh on its other element once it has stood still for 3 s (it looks every half second), and that
// start takes a moment more under load. On a machine loaded far beyond the test run's, the sound server has
// also been heard to go silent for most of a second just after an arrival, the page's graph playing on and
// its sound back a moment later. So a next recording that hears nothing is taken again until the player's
// answer to a standstill has had its time (kStandstillAnswer after the arrival), and only a silence that
// lasts longer reads as one. A sound that comes back within a recording comes back fading in, as a start
// does: it is a new arrival, and the recording after it is the one kept. -200 when no recording within 20
// of them is heard so.
inline constexpr auto kStandstillAnswer = 5s;

inline Heard hear_steady(int ms) {
  Heard heard;
  const auto take = [&] {
    ++heard.recordings;
    tenths_of(sound::record(std::chrono::milliseconds(ms)), heard);
    heard.level = sound::median(heard.tenths);
  };
  for (int i = 0; i < 20; ++i) {
    take();
    if (heard.level <= -60) continue;
    const auto arrived = std::chrono::steady_clock::now();
    take();
    if (heard.level > -60) return heard;
    while (heard.level <= -60 && std::chrono::steady_clock::now() - arrived < kStandstillAnswer) take();
    if (heard.level > -60) take();
    return heard;
  }
  heard.level = -200;
  return heard;
}

// The MPRIS players on the session bus (their bus names), sorted.
inline std::vector<std::string> mpris_players() {
  std::vector<std::string> names;
  const std::string list = e2e::output_of(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.ListNames");
  const std::string prefix = "'org.mpris.MediaPlayer2.";
  for (size_t at = list.find(prefix); at != std::string::npos; at = list.find(prefix, at + 1)) {
    const size_t end = list.find('\'', at + 1);
    names.push_back(list.substr(at + 1, end - at - 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A property of a player's org.mpris.MediaPlayer2.Player interface, as gdbus prints it.
inline std::string mpris_property(const std::string& player, const std::string& name) {
  return e2e::output_of("gdbus call --session --dest " + player +
                        " --object-path /org/mpris/MediaPlayer2 --method org.freedesktop.DBus.Properties.Get "
                        "org.mpris.MediaPlayer2.Player " + name);
}

// Calls a method of a player's org.mpris.MediaPlayer2.Player interface, as a desktop widget does.
inline std::string mpris_call(const std::string& player, const std::string& method) {
  return e2e::output_of("gdbus call --session --dest " + player +
                        " --object-path /org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Player." + method);
}

}  // namespace playback_e2e
