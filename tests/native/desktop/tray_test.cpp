// The tray's decisions without a desktop: its texts, its menu ids, the icon's clicks and pixels.
#include <glib.h>
#include <gtest/gtest.h>

#include "deep_link/fake_host.h"
#include "tray/tray.h"

namespace {

using tray::NowPlayingView;
using tray::Tooltip;
using tray::Track;

// n counts units, not bytes: 64 times a three-byte character gives 192 bytes. Zero or less gives
// an empty text.
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// Runs view_for over a table of tracks. Each expected view lists the track label, the toggle's
// text, whether the toggle is enabled, and the tooltip's title and text. Without a track the
// toggle is disabled; with one it is enabled even when title and artist are both empty.
TEST(TrayTexts, LabelsTooltipsAndTheToggle) {
  // The separator appears whenever there is an artist, so an empty title still leaves it in front
  // of the name; an empty artist drops it.
  const std::string em = " \u2014 ";
  const std::string a64 = repeat("a", 64), a65 = repeat("a", 65);
  const std::string cjk64 = repeat("\u97f3", 64), cjk65 = repeat("\u97f3", 65);
  // These sit on both sides of the tooltip's limit: 127 less 8 for "Quorvane" and 1 for the line
  // feed leaves 118.
  const std::string t118 = repeat("t", 118), t119 = repeat("t", 119);
  struct Case {
    std::optional<Track> track;
    bool playing;
    NowPlayingView view;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, {"Nothing playing", "Play", false, {"Quorvane", ""}}},
      {Track{"Song", "Band"}, true, {"Song" + em + "Band", "Pause", true, {"Quorvane", "Song" + em + "Band"}}},
      {Track{"Song", "Band"}, false, {"Song" + em + "Band", "Play", true, {"Quorvane", "Song" + em + "Band"}}},
      {Track{"Song", ""}, true, {"Song", "Pause", true, {"Quorvane", "Song"}}},
      {Track{"", "Band"}, false, {em + "Band", "Play", true, {"Quorvane", em + "Band"}}},
      {Track{"", ""}, false, {"", "Play", true, {"Quorvane", ""}}},
      // Item 1 holds 64 characters, counted as characters, not bytes.
      {Track{a64, ""}, true, {a64, "Pause", true, {"Quorvane", a64}}},
      {Track{a65, ""}, true, {a64, "Pause", true, {"Quorvane", a65}}},
      {Track{cjk64, ""}, true, {cjk64, "Pause", true, {"Quorvane", cjk64}}},
      {Track{cjk65, ""}, true, {cjk64, "Pause", true, {"Quorvane", cjk65}}},
      // The tooltip holds 127: "Quorvane", the line feed and 118 of the label.
      {Track{t118, ""}, true, {repeat("t", 64), "Pause", true, {"Quorvane", t118}}},
      {Track{t119, ""}, true, {repeat("t", 64), "Pause", true, {"Quorvane", t118}}},
      // Service text: "_" is doubled in the menu (an access key there), markup is escaped in the tooltip.
      {Track{"my_song", "A & <B>"}, true,
       {"my__song" + em + "A & <B>", "Pause", true, {"Quorvane", "my_song" + em + "A &amp; &lt;B&gt;"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray::view_for(c.track, c.playing), c.view) << (c.track ? c.track->title + "|" + c.track->artist : "-");
  }
  // Cut first, then doubled: 64 underscores become 128 characters of label.
  EXPECT_EQ(tray::view_for(Track{repeat("_", 70), ""}, false).track_label, repeat("_", 128));
  // Escaping does not eat into the 127 characters.
  EXPECT_EQ(tray::view_for(Track{repeat("&", 118), ""}, false).tooltip.text, repeat("&amp;", 118));
}

// Checks the order of the entries, the mapping from menu numbers to ids, and what each id makes
// the host do.
TEST(TrayMenu, EntriesIdsAndCommands) {
  // Joins each id with "+" for enabled or "-" for disabled, so one list checks both. A separator
  // has an empty id and is not enabled, which leaves a bare "-".
  std::vector<std::string> ids;
  for (const auto& e : tray::menu_entries()) ids.push_back(std::string(e.id) + (e.enabled ? "+" : "-"));
  EXPECT_EQ(ids, (std::vector<std::string>{"media:track-", "-", "media:toggle-", "media:next+", "media:previous+", "-",
                                           "window:show+", "app:quit+"}));
  // Numbers count from 1 and include separators, so 3 is the toggle. A separator (2) and numbers
  // outside the menu (0 and 99) give an empty id.
  EXPECT_EQ(tray::menu_id(1), "media:track");
  EXPECT_EQ(tray::menu_id(3), "media:toggle");
  EXPECT_EQ(tray::menu_id(8), "app:quit");
  EXPECT_EQ(tray::menu_id(2), "");
  EXPECT_EQ(tray::menu_id(0), "");
  EXPECT_EQ(tray::menu_id(99), "");

  // handle_menu_event is given only the id, and its effects are read from this host's log, so the
  // host has to exist before the calls.
  testing_host::FakeHost host;
  // Seven ids leave four log entries: the track line, the empty id and "Media:Next" do nothing,
  // the last because ids are matched with their case.
  for (auto id : {"media:toggle", "media:next", "media:previous", "media:track", "Media:Next", "", "window:show"}) {
    tray::handle_menu_event(id);
  }
  EXPECT_EQ(host.log(), (std::vector<std::string>{R"(emit quorvane://media-command {"action":"toggle"})",
                                                  R"(emit quorvane://media-command {"action":"next"})",
                                                  R"(emit quorvane://media-command {"action":"previous"})",
                                                  "focus"}));
}

// Answers from its two fields and logs each call, questions included, so a test can check the
// order of the calls and that none was made needlessly. An empty optional stands for a state that
// could not be found out.
class FakeWindow final : public tray::Window {
 public:
  std::optional<bool> visible, minimised;
  std::vector<std::string> log;
  std::optional<bool> is_visible() override {
    log.push_back("visible?");
    return visible;
  }
  std::optional<bool> is_minimised() override {
    log.push_back("minimised?");
    return minimised;
  }
  void hide() override { log.push_back("hide"); }
  void show() override { log.push_back("show"); }
};

TEST(TrayIcon, ALeftReleaseHidesOrBringsBackTheWindow) {
  using tray::Button;
  using tray::ButtonState;
  using tray::IconEventKind;
  const tray::IconEvent release{IconEventKind::click, Button::left, ButtonState::up};
  struct Case {
    std::optional<bool> visible, minimised;
    std::vector<std::string> log;
  };
  // The window is hidden only when it is known to be visible and not known to be minimised; every
  // other state shows it. When it is not known to be visible, the minimised state is not even
  // asked for.
  const std::vector<Case> cases = {
      {true, false, {"visible?", "minimised?", "hide"}},
      {true, std::nullopt, {"visible?", "minimised?", "hide"}},
      {true, true, {"visible?", "minimised?", "show"}},
      {false, true, {"visible?", "show"}},
      {std::nullopt, false, {"visible?", "show"}},
  };
  for (const auto& c : cases) {
    FakeWindow w;
    w.visible = c.visible;
    w.minimised = c.minimised;
    tray::handle_icon_event(release, &w);
    EXPECT_EQ(w.log, c.log);
  }
  // Every other event does nothing.
  for (const auto& e : std::vector<tray::IconEvent>{{IconEventKind::click, Button::left, ButtonState::down},
                                                    {IconEventKind::click, Button::right, ButtonState::up},
                                                    {IconEventKind::click, Button::middle, ButtonState::up},
                                                    {IconEventKind::double_click, Button::left, ButtonState::up},
                                                    {IconEventKind::enter},
                                                    {IconEventKind::move},
                                                    {IconEventKind::leave}}) {
    FakeWindow w;
    // A visible window is one that a left release would hide, so an empty log shows that the event
    // itself was ignored.
    w.visible = true;
    tray::handle_icon_event(e, &w);
    EXPECT_TRUE(w.log.empty());
  }
  tray::handle_icon_event(release, nullptr);  // no window: nothing
}

TEST(TrayIcon, PixelsBecomeArgbInNetworkOrder) {
  // 2 x 2 RGBA with a padded row stride of 12 bytes.
  const std::uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE,
                               9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
  // Alpha moves to the front of each pixel: {1, 2, 3, 4} becomes {4, 1, 2, 3}. The second row is
  // read from byte 12, not 8, and the 0xEE padding must not reach the output.
  EXPECT_EQ(tray::argb32_from_rgba(rgba, 2, 2, 12),
            (std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}));
}

TEST(TrayIcon, SetNowPlayingBeforeTheTrayExistsDoesNothing) {
  // Before the menu exists there is no item to change: touching one would log a GLib critical.
  static std::vector<std::string> logged;
  // The vector outlives the test body, so a repeated run in the same process must start by
  // emptying it.
  logged.clear();
  const GLogFunc earlier = g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
        logged.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
      },
      nullptr);
  tray::set_now_playing(Track{"a", "b"}, true);
  tray::set_now_playing(std::nullopt, false);
  // The earlier handler goes back before the check, so later messages no longer land in this
  // vector.
  g_log_set_default_handler(earlier, nullptr);
  EXPECT_EQ(logged, std::vector<std::string>{});
}

}  // namespace
