#pragma once
// Shared pieces of the playback end-to-end tests: the fake service with a signed-in test client that
// looks up stream links, a media element started in the page, what the sound server hears, and the
// desktop's media players.
#include <gtest/gtest.h>

#include <algorithm>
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

// The level (dBFS) the monitor hears steadily once sound arrives: once a recording of `ms` is heard through
// most of its length, the median of the tenths of a second of the next one, so that a buffer or two the
// loaded machine dropped does not lower it, while a level that is wrong throughout (two streams at once, a
// volume not applied) still shows. A recording that only catches a moment of sound is no arrival: on a
// loaded machine a start may sound for a moment and then wait for its stream (the player shows it stalled)
// before it plays on. On a machine loaded far beyond the test run's, the sound server has also been heard
// to go silent for most of a second just after an arrival, the page's graph playing on and its sound back
// a moment later: a next recording that hears nothing is taken again, twice at most, so that only a
// silence that lasts reads as one. -200 when no recording within 20 of them is heard so.
inline double hear_steady(int ms) {
  const auto heard = [ms] { return sound::median(sound::envelope(sound::record(std::chrono::milliseconds(ms)), 100ms)); };
  for (int i = 0; i < 20; ++i) {
    if (heard() <= -60) continue;
    double level = heard();
    for (int again = 0; again < 2 && level <= -60; ++again) level = heard();
    return level;
  }
  return -200;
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
