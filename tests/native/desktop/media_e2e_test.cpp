// The MPRIS player on a private session bus, driven by a real client (playerctl).
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "desktop/support.h"

namespace {

using namespace desktop_e2e;
using namespace std::chrono_literals;
using e2e::output_of;

const json kTrack = {{"title", "Song"}, {"artist", "Band"}, {"album", "Record"}, {"artworkUrl", "https://img.test/a.jpg"},
                     {"isPlaying", true}, {"positionMs", 1500}, {"durationMs", 200000}};

json with(json v, const char* key, json value) {
  v[key] = std::move(value);
  return v;
}

std::string pc(const std::string& args) { return output_of("playerctl -p quorvane " + args); }

std::string player_property(const std::string& name) {
  return property("org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", name);
}

// The unique connection name that owns `name` on the bus ("" when nobody does).
std::string owner_of(const std::string& name) {
  GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         g_variant_new("(s)", name.c_str()));
  if (!reply) return "";
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string out(owner);
  g_variant_unref(reply);
  return out;
}

TEST(MediaE2e, PlayerctlSeesTheTrackAndItsRequestsReachThePage) {
  e2e::App app;
  record(app, "quorvane://media-command", "cmds");
  ASSERT_TRUE(e2e::eventually([] { return output_of("playerctl -l") == "quorvane"; })) << output_of("playerctl -l");
  // Served from the application's own bus connection, which the start never waits for, not from a
  // connection of its own.
  EXPECT_EQ(owner_of("org.mpris.MediaPlayer2.quorvane"), owner_of("in.quorvane.desktop"));
  EXPECT_NE(owner_of("in.quorvane.desktop"), "");
  EXPECT_EQ(pc("status"), "Stopped");
  // Before the page reports a track there is none: no track id, and nothing to play, pause or seek in
  // (a desktop that lists the players that can play shows no empty one).
  EXPECT_EQ(player_property("Metadata"), "{}");
  for (auto name : {"CanPlay", "CanPause", "CanSeek"}) EXPECT_EQ(player_property(name), "false") << name;

  EXPECT_EQ(app.value(settle("media_update", {{"playing", kTrack}})), outcome(true, nullptr));
  const std::string format = "--format '{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:artUrl}}|{{mpris:length}}'";
  EXPECT_TRUE(e2e::eventually([&] { return pc("metadata " + format) == "Song|Band|Record|https://img.test/a.jpg|200000000"; }))
      << pc("metadata");
  for (auto name : {"CanPlay", "CanPause", "CanSeek"}) EXPECT_EQ(player_property(name), "true") << name;
  EXPECT_EQ(pc("status"), "Playing");
  EXPECT_EQ(pc("position").substr(0, 3), "1.5");  // playerctl counts on while playing
  EXPECT_EQ(property("org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Identity"),
            "'Quorvane'");
  EXPECT_EQ(property("org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2",
                     "DesktopEntry"),
            "'in.quorvane.desktop'");

  // Requests that send a command, then those that send none, then a marker.
  for (auto args : {"play-pause", "next", "previous", "stop", "position 12", "play", "pause"}) pc(args);
  ASSERT_TRUE(app.wait_until("cmds.length === 7")) << app.value("cmds").dump();
  EXPECT_EQ(app.value("cmds"), json::parse(R"([{"action":"toggle"},{"action":"next"},{"action":"previous"},
      {"action":"stop"},{"action":"seek","positionMs":12000},{"action":"play"},{"action":"pause"}])"));
  pc("position 5+");        // Seek
  pc("position 250");       // past the length: nothing
  pc("open https://x.test/a.mp3");  // OpenUri
  pc("volume 0.5");
  if (GVariant* r = call("org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", "Raise",
                         nullptr))
    g_variant_unref(r);
  pc("next");
  ASSERT_TRUE(app.wait_until("cmds.length >= 8"));
  EXPECT_EQ(app.value("cmds.slice(7)"), json::parse(R"([{"action":"next"}])"));
  EXPECT_EQ(pc("volume"), "1.000000");

  // Paused, then cleared: stopped with the metadata kept.
  EXPECT_EQ(app.value(settle("media_update", {{"playing", with(kTrack, "isPlaying", false)}})),
            outcome(true, nullptr));
  EXPECT_TRUE(e2e::eventually([] { return pc("status") == "Paused"; }));
  EXPECT_EQ(app.value(settle("media_clear", json::object())), outcome(true, nullptr));
  EXPECT_TRUE(e2e::eventually([] { return pc("status") == "Stopped"; }));
  EXPECT_EQ(pc("metadata xesam:title"), "Song");
  EXPECT_EQ(pc("position"), "0.000000");

  // A track the page reports badly is refused with the reader's text.
  EXPECT_EQ(app.value(settle("media_update", {{"playing", with(kTrack, "positionMs", 1.5)}})),
            outcome(false, "invalid args `playing` for command `media_update`: invalid type: floating point `1.5`, "
                           "expected u64"));
  // One player of the program on the bus while nothing plays in the page.
  EXPECT_EQ(output_of("playerctl -l"), "quorvane");
}

// What a bus peer hears of the page's reports: the changes of one report in one PropertiesChanged,
// only when something changed; Seeked after it when the position is not where the last report would
// have moved (a seek, a restart, a new track that starts elsewhere than 0).
TEST(MediaE2e, ChangesComeTogetherAndJumpsAreAnnounced) {
  e2e::App app;
  ASSERT_TRUE(e2e::eventually([] { return output_of("playerctl -l") == "quorvane"; }));
  bus::SignalLog log("org.mpris.MediaPlayer2.quorvane", "/org/mpris/MediaPlayer2");
  using Signals = std::vector<std::string>;
  using Clock = std::chrono::steady_clock;
  // When the last two reports were sent and answered: the program took each in between.
  struct Trip {
    Clock::time_point sent, answered;
  } last{}, before{};
  // Sends one report and gives what the bus carried once the program has answered and sent it all.
  auto report = [&](const json& playing) {
    before = last;
    last.sent = Clock::now();
    EXPECT_EQ(app.value(settle("media_update", {{"playing", playing}})), outcome(true, nullptr));
    last.answered = Clock::now();
    Signals got, more;
    do {
      std::this_thread::sleep_for(300ms);
      more = log.take();
      got.insert(got.end(), more.begin(), more.end());
    } while (!more.empty());
    return got;
  };
  // Reports `playing` where the song has moved to since the last report, which put it at `from_ms`, and
  // gives what the bus carried. The program counts from when it took the last report and allows a
  // second's difference before it announces a jump; this side knows those moments only to within the
  // reports' ways through the page. When those took too long for the second to tell (a loaded
  // machine), a "Seeked" is no fault and is left out.
  auto report_moved_on = [&](json playing, long long from_ms) {
    const auto at = last.sent + (last.answered - last.sent) / 2;
    playing["positionMs"] = from_ms + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count();
    Signals got = report(playing);
    const auto unsure = (before.answered - before.sent) / 2 + (last.answered - last.sent);
    if (unsure >= 900ms) {
      std::erase_if(got, [](const std::string& s) { return s.starts_with("Seeked"); });
      std::cerr << "note: the reports took up to "
                << std::chrono::duration_cast<std::chrono::milliseconds>(unsure).count()
                << " ms to arrive: a jump was not looked for\n";
    }
    return got;
  };
  const auto paused = with(kTrack, "isPlaying", false);
  // The first track also makes the player one that can play, pause and seek.
  EXPECT_EQ(report(with(kTrack, "positionMs", 0)),
            (Signals{"PropertiesChanged Metadata CanPlay CanPause CanSeek PlaybackStatus"}));
  EXPECT_EQ(report_moved_on(kTrack, 0), Signals{});  // where it would be by now
  EXPECT_EQ(report(with(kTrack, "positionMs", 20000)), (Signals{"Seeked 20000000"}));
  EXPECT_EQ(pc("position").substr(0, 2), "20");
  EXPECT_EQ(report_moved_on(paused, 20000), (Signals{"PropertiesChanged PlaybackStatus"}));
  EXPECT_EQ(report(with(paused, "positionMs", 5000)), (Signals{"Seeked 5000000"}));  // a seek while paused
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(report(with(paused, "positionMs", 5000)), Signals{});  // paused: it stays where it was
  EXPECT_EQ(report(with(kTrack, "positionMs", 0)), (Signals{"PropertiesChanged PlaybackStatus", "Seeked 0"}));
  // A new track from its start, then one that starts elsewhere.
  EXPECT_EQ(report(with(with(kTrack, "title", "Next"), "positionMs", 200)), (Signals{"PropertiesChanged Metadata"}));
  EXPECT_EQ(report(with(with(kTrack, "title", "Third"), "positionMs", 30000)),
            (Signals{"PropertiesChanged Metadata", "Seeked 30000000"}));
  EXPECT_EQ(app.value(settle("media_clear", json::object())), outcome(true, nullptr));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(log.take(), (Signals{"PropertiesChanged PlaybackStatus"}));
}

TEST(MediaE2e, ANameTakenByAnotherProgramLeavesTheProgramWorking) {
  OwnedName other("org.mpris.MediaPlayer2.quorvane");
  ASSERT_TRUE(other.owned());
  e2e::App app;
  EXPECT_EQ(app.value(settle("media_update", {{"playing", kTrack}})), outcome(true, nullptr));
  EXPECT_EQ(app.value(settle("media_clear", json::object())), outcome(true, nullptr));
  EXPECT_TRUE(app.running());
}

}  // namespace
