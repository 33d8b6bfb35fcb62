// Playback and the desktop: the media players the session bus shows while the real view plays: the
// program's own only, also while an element of the page plays (the web engine's processes have no bus).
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

TEST(PlaybackDesktop, TheProgramsPlayerIsTheOnlyOneOnTheBusWhileAnElementPlays) {
  Service service;
  e2e::App app;
  const std::vector<std::string> ours{"org.mpris.MediaPlayer2.quorvane"};
  ASSERT_TRUE(e2e::eventually([] { return !mpris_players().empty(); }));
  const auto idle = mpris_players();
  std::cout << "MPRIS players before playing: " << joined(idle) << "\n";
  RecordProperty("players_idle", joined(idle));
  EXPECT_EQ(idle, ours);

  // The web engine would publish a player of its own for the playing element within a moment.
  ASSERT_EQ(app.value(start("a", service.source("qtsine1khz8db", "320kbps")), 30s), "playing");
  std::vector<std::string> playing;
  e2e::eventually([&] { return (playing = mpris_players()) != ours; }, 5s);
  std::cout << "MPRIS players while an element plays: " << joined(playing) << "\n";
  RecordProperty("players_playing", joined(playing));
  for (const auto& p : playing) std::cout << p << " metadata: " << mpris_property(p, "Metadata") << "\n";
  EXPECT_EQ(playing, ours);
  EXPECT_EQ(app.value("a.paused"), false);
}

}  // namespace
