// Playback and the desktop: which media players the session bus shows while the real view plays (the
// program's own and the one the web engine publishes for a playing element), and what they carry.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "e2e_support/e2e.h"
#include "e2e_support/sound.h"
#include "playback/support.h"

namespace {

using namespace std::chrono_literals;
using namespace playback_e2e;
using json = nlohmann::json;

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

TEST(PlaybackDesktop, ThePlayersOnTheBusWhileAnElementPlays) {
  Service service;
  e2e::App app;
  ASSERT_TRUE(e2e::eventually([] { return !mpris_players().empty(); }));
  const auto idle = mpris_players();
  std::cout << "MPRIS players before playing: " << joined(idle) << "\n";
  RecordProperty("players_idle", joined(idle));
  EXPECT_EQ(idle, std::vector<std::string>{"org.mpris.MediaPlayer2.quorvane"});

  ASSERT_EQ(app.value(start("a", service.source("qtsine1khz8db", "320kbps")), 30s), "playing");
  std::vector<std::string> playing;
  e2e::eventually([&] { return (playing = mpris_players()).size() > 1; }, 5s);
  std::cout << "MPRIS players while an element plays: " << joined(playing) << "\n";
  RecordProperty("players_playing", joined(playing));
  for (const auto& p : playing) std::cout << p << " metadata: " << mpris_property(p, "Metadata") << "\n";
  EXPECT_TRUE(std::find(playing.begin(), playing.end(), "org.mpris.MediaPlayer2.quorvane") != playing.end());
}

}  // namespace
