// The main window's size hints: "not resizable" fixes the window at the size last asked for.
#include "shell/window_sizing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using shell::Size;
using shell::SizeHints;
using shell::WindowSizing;

TEST(WindowSizing, NotResizableFixesTheSizeAndResizableRestoresTheMinimum) {
  const Size configured{940, 600}, now{1280, 820};
  struct Case {
    std::string name;
    std::function<void(WindowSizing&)> steps;
    SizeHints hints;
    bool resizable;
  };
  const Case cases[] = {
      {"as configured", [](WindowSizing&) {}, {configured, {}}, true},
      // The mini player: a smaller minimum, its size, then not resizable.
      {"fixed at the size asked for",
       [&](WindowSizing& s) {
         // The size asked for wins over the current one: both hints become 420x168, neither the
         // 320x132 minimum nor the 1280x820 in now.
         s.set_min(Size{320, 132});
         s.set_size({420, 168});
         s.set_resizable(false, now);
       },
       {Size{420, 168}, Size{420, 168}},
       false},
      {"fixed at the current size when none was asked for", [&](WindowSizing& s) { s.set_resizable(false, now); },
       {now, now}, false},
      {"a size the window already has is not asked for any more",
       [&](WindowSizing& s) {
         s.set_size({1000, 700});
         // Reaching the requested 1000x700 uses the request up. The later 1100x750 is then the
         // size that gets fixed; a request still held would snap the window back to 1000x700.
         s.size_changed({1000, 700});
         s.size_changed({1100, 750});  // the user resized it since
         s.set_resizable(false, {1100, 750});
       },
       {Size{1100, 750}, Size{1100, 750}},
       false},
      {"a fixed window takes a new size and stays fixed",
       [&](WindowSizing& s) {
         s.set_size({420, 168});
         s.set_resizable(false, now);
         // While the window is fixed, a new size moves both hints to 500x200, but a new minimum
         // must not show in them.
         s.set_size({500, 200});
         s.set_min(Size{100, 100});
       },
       {Size{500, 200}, Size{500, 200}},
       false},
      {"not resizable twice keeps the first size",
       [&](WindowSizing& s) {
         s.set_size({420, 168});
         s.set_resizable(false, now);
         // The request is used up here, so the second call has to rely on the 420x168 passed as
         // the current size or on what is already fixed; both give the same hints.
         s.size_changed({420, 168});
         s.set_resizable(false, {420, 168});
       },
       {Size{420, 168}, Size{420, 168}},
       false},
      // Leaving the mini player: resizable, then the full minimum.
      {"resizable again: the minimum alone",
       [&](WindowSizing& s) {
         s.set_min(Size{320, 132});
         s.set_size({420, 168});
         s.set_resizable(false, now);
         // Lifting the fix clears the second hint and brings back the minimum, which the next step
         // changes from 320x132 to 940x600.
         s.set_resizable(true, {420, 168});
         s.set_min(configured);
       },
       {configured, {}},
       true},
      {"no minimum", [&](WindowSizing& s) { s.set_min(std::nullopt); }, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case, since requests and minimums carry over from step to step.
    WindowSizing sizing(configured);
    c.steps(sizing);
    EXPECT_EQ(sizing.hints(), c.hints);
    EXPECT_EQ(sizing.resizable(), c.resizable);
  }
}

TEST(WindowSizing, EdgesResizeOnlyAFreeWindow) {
  // Either flag alone stops the edges from resizing, and a fixed size stops them even with both
  // flags false.
  WindowSizing sizing(Size{940, 600});
  EXPECT_TRUE(sizing.edges_resize(false, false));
  EXPECT_FALSE(sizing.edges_resize(true, false));
  EXPECT_FALSE(sizing.edges_resize(false, true));
  sizing.set_resizable(false, {800, 600});
  EXPECT_FALSE(sizing.edges_resize(false, false));
}

// A window shown again goes back to its kept place only while a piece of it to take hold of is on a monitor.
TEST(WindowPlace, AKeptPlaceIsUsedOnlyWhileItLiesOnAMonitor) {
  using shell::Rect;
  // Side by side but of unequal height: below y 1024 the right one has ended while the left one
  // goes on to 1080, so one rectangle around both would accept places that no monitor shows.
  const std::vector<Rect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    Rect frame;
    std::vector<Rect> monitors;
    bool kept;
  };
  // At least 32 px must show both across and down: -1248 + 1280 and -788 + 820 both leave 32,
  // while -1249 + 1280 leaves 31 and fails. The sliver shows 1920 - 1900 = 20 px. A window smaller
  // than that, such as the 20x20 one, needs just its own size on screen.
  const Case cases[] = {
      {"inside the first monitor", {100, 80, 1280, 820}, two, true},
      {"across both monitors", {1500, 100, 1280, 820}, two, true},
      {"on the second monitor", {2000, 50, 1000, 700}, two, true},
      {"on the second monitor, which is gone", {2000, 50, 1000, 700}, {two[0]}, false},
      {"left of every monitor", {-1400, 100, 1280, 820}, two, false},
      {"below the second monitor, beside the first's bottom", {2000, 1030, 900, 600}, two, false},
      {"only a sliver on screen", {1900, 100, 1280, 820}, {two[0]}, false},
      {"a corner of 32 px on screen", {-1248, -788, 1280, 820}, two, true},
      {"a corner of 31 px on screen", {-1249, 100, 1280, 820}, two, false},
      {"a tiny window wholly on screen", {10, 10, 20, 20}, two, true},
      {"no monitors at all", {100, 80, 1280, 820}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::on_some_monitor(c.frame, c.monitors), c.kept);
  }
}

}  // namespace
