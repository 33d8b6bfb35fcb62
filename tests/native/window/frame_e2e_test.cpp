// The undecorated main window under a real window manager: the mini player's fixed size, resizing from
// the edges, moving by a drag region, the page's scrollbars, and the desktop's colour scheme handed to the page.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_support/e2e.h"
#include "window/desktop_window.h"
#include "window/stand_in_portal.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

using namespace desktop_window;

std::string invoke(const std::string& command, const std::string& args = "{}") {
  return "window.__SHELL_INTERNALS__.invoke('" + command + "', " + args + ")";
}

std::string logical(const char* key, int a, int b) {
  const bool size = std::string(key) == "size";
  return std::string("{ value: { type: 'Logical', ") + (size ? "width: " : "x: ") + std::to_string(a) +
         (size ? ", height: " : ", y: ") + std::to_string(b) + " } }";
}

TEST(Frame, NotResizableKeepsTheMiniPlayersSizeAndResizableGivesTheWindowBack) {
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("GDK_SCALE=") + scale);
    e2e::AppOptions options;
    options.env["GDK_SCALE"] = scale;
    e2e::App app(options);
    const std::string window = window_of(app.pid());
    ASSERT_FALSE(window.empty());
    const int s = std::atoi(scale);

    // The mini player's sequence: a smaller minimum, its size, not resizable, above the others.
    app.value(invoke("plugin:window|set_min_size", logical("size", 320, 132)));
    app.value(invoke("plugin:window|set_size", logical("size", 420, 168)));
    app.value(invoke("plugin:window|set_resizable", "{ value: false }"));
    app.value(invoke("plugin:window|set_always_on_top", "{ value: true }"));
    EXPECT_TRUE(app.wait_until("window.innerWidth === 420 && window.innerHeight === 168"))
        << app.value("[window.innerWidth, window.innerHeight]").dump();
    std::this_thread::sleep_for(500ms);  // and it stays there
    EXPECT_EQ(app.value("[window.innerWidth, window.innerHeight]"), json({420, 168}));
    EXPECT_EQ(app.value(invoke("plugin:window|outer_size")), json({{"width", 420 * s}, {"height", 168 * s}}));
    EXPECT_EQ(app.value(invoke("plugin:window|is_resizable")), false);
    // The window manager cannot make it bigger either.
    xdo("windowsize " + window + " " + std::to_string(700 * s) + " " + std::to_string(500 * s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.value("[window.innerWidth, window.innerHeight]"), json({420, 168}));

    // Back to the full app.
    app.value(invoke("plugin:window|set_always_on_top", "{ value: false }"));
    app.value(invoke("plugin:window|set_resizable", "{ value: true }"));
    app.value(invoke("plugin:window|set_min_size", logical("size", 940, 600)));
    app.value(invoke("plugin:window|set_size", logical("size", 1280, 820)));
    EXPECT_TRUE(app.wait_until("window.innerWidth === 1280 && window.innerHeight === 820"));
    EXPECT_EQ(app.value(invoke("plugin:window|is_resizable")), true);
  }
}

// Leaving the mini player of a window that was maximised: the page makes the window resizable again,
// gives it its size, and asks to maximise it, one request right after the other. The window manager
// must maximise it although the window was fixed a moment before. (Whether the requests reach the
// window before or after it next lays itself out is up to timing: a few rounds.)
TEST(Frame, AWindowMadeResizableAgainIsMaximisedWhenAskedRightAfter) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  auto maximised = [&] { return wm_state(window).find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos; };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    app.value(invoke("plugin:window|set_min_size", logical("size", 320, 132)));
    app.value(invoke("plugin:window|set_size", logical("size", 420, 168)));
    app.value(invoke("plugin:window|set_resizable", "{ value: false }"));
    ASSERT_TRUE(app.wait_until("window.innerWidth === 420 && window.innerHeight === 168"));

    app.value("(async () => { const w = (c, a) => window.__SHELL_INTERNALS__.invoke(c, a);"
              " await Promise.all([w('plugin:window|set_resizable', { value: true }),"
              " w('plugin:window|set_min_size', " + logical("size", 940, 600) + "),"
              " w('plugin:window|set_size', " + logical("size", 1280, 820) + "),"
              " w('plugin:window|maximize', {})]); return true; })()");
    EXPECT_TRUE(e2e::eventually(maximised, 5s)) << wm_state(window);
    app.value(invoke("plugin:window|unmaximize"));
    ASSERT_TRUE(e2e::eventually([&] { return !maximised(); }, 5s));
  }
}

TEST(Frame, TheWindowResizesFromItsEdgesAndCorners) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  xdo("windowactivate --sync " + window);
  Geometry g = geometry(window);
  ASSERT_EQ(g.width, 1280);

  drag(g.x + g.width - 2, g.y + g.height / 2, 100, 0);  // the right edge
  EXPECT_TRUE(app.wait_until("window.innerWidth === 1380 && window.innerHeight === 820"))
      << app.value("[window.innerWidth, window.innerHeight]").dump();

  g = geometry(window);
  drag(g.x + g.width - 3, g.y + g.height - 3, -60, -40);  // the bottom-right corner
  EXPECT_TRUE(app.wait_until("window.innerWidth === 1320 && window.innerHeight === 780"))
      << app.value("[window.innerWidth, window.innerHeight]").dump();

  // Inside the edges the page gets the press, and the size stays.
  app.value("(window.__presses = 0, addEventListener('mousedown', () => window.__presses++), true)");
  g = geometry(window);
  drag(g.x + g.width - 30, g.y + g.height / 2, 100, 0);
  EXPECT_EQ(app.value("window.__presses"), 1);
  EXPECT_EQ(app.value("[window.innerWidth, window.innerHeight]"), json({1320, 780}));
}

// The app's window, active, with a title bar as the page draws it: a drag region 64 px high across the
// top, with a section (x 200 to 400) and a button (x 600 to 720) inside. The page counts presses on the
// bar and clicks of the button. Empty when the window was not found.
std::string window_with_title_bar(e2e::App& app) {
  const std::string window = window_of(app.pid());
  if (window.empty()) return window;
  xdo("windowactivate --sync " + window);
  app.value(R"((() => {
    const bar = document.createElement('div');
    bar.setAttribute('data-shell-drag-region', '');
    bar.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:64px;z-index:99999;background:#222';
    const section = document.createElement('div');
    section.setAttribute('data-shell-drag-region', '');
    section.style.cssText = 'position:absolute;left:200px;top:10px;width:200px;height:44px';
    section.appendChild(document.createElement('span')).textContent = 'Title';
    const button = document.createElement('button');
    button.textContent = 'Go back';
    button.style.cssText = 'position:absolute;left:600px;top:10px;width:120px;height:44px';
    window.__clicks = 0;
    window.__presses = 0;
    button.addEventListener('click', () => window.__clicks++);
    bar.addEventListener('mousedown', () => window.__presses++);
    bar.append(section, button);
    document.body.appendChild(bar);
    return true;
  })())");
  return window;
}

TEST(Frame, APressOnADragRegionMovesTheWindowButNotOneOnAControlInIt) {
  e2e::App app;
  const std::string window = window_with_title_bar(app);
  ASSERT_FALSE(window.empty());
  Geometry before = geometry(window);
  // The window manager takes over once the press has gone through the page to it, which may take a
  // while on a busy machine: the window moves with the rest of the drag, at least part of the way.
  int presses = 0;
  auto pressed = [&] { EXPECT_TRUE(app.wait_until("window.__presses === " + std::to_string(++presses))); };

  drag(before.x + 900, before.y + 30, 120, 80, pressed);  // the bar itself
  Geometry moved;
  EXPECT_TRUE(e2e::eventually([&] {
    moved = geometry(window);
    return moved.x > before.x && moved.x <= before.x + 120 && moved.y > before.y && moved.y <= before.y + 80;
  })) << moved.x << "," << moved.y << " from " << before.x << "," << before.y;

  drag(moved.x + 250, moved.y + 30, -70, 40, pressed);  // text inside a section of the bar
  Geometry again;
  EXPECT_TRUE(e2e::eventually([&] {
    again = geometry(window);
    return again.x < moved.x && again.x >= moved.x - 70 && again.y > moved.y && again.y <= moved.y + 40;
  })) << again.x << "," << again.y << " from " << moved.x << "," << moved.y;

  drag(again.x + 650, again.y + 30, 100, 100, pressed);  // the button: a click, not a move
  EXPECT_EQ(geometry(window).x, again.x);
  EXPECT_EQ(geometry(window).y, again.y);
  xdo("mousemove " + std::to_string(again.x + 650) + " " + std::to_string(again.y + 30) + " click 1");
  EXPECT_TRUE(app.wait_until("window.__clicks === 1"));
  EXPECT_EQ(geometry(window).x, again.x);
}

// A click on a drag region (to focus the window, say) is over before the page's request for a move
// arrives: no move starts, so the window does not follow the pointer after the button is up.
TEST(Frame, AQuickClickOnADragRegionDoesNotLeaveTheWindowFollowingThePointer) {
  e2e::App app;
  const std::string window = window_with_title_bar(app);
  ASSERT_FALSE(window.empty());
  Geometry before = geometry(window);
  xdo("mousemove " + std::to_string(before.x + 900) + " " + std::to_string(before.y + 30));
  std::this_thread::sleep_for(300ms);
  xdo("click 1");  // pressed and released before the page can ask for a move
  ASSERT_TRUE(app.wait_until("window.__presses === 1"));
  // The page's request went before this one: once this is answered, a move would have been asked for.
  app.value(invoke("plugin:window|is_visible"));
  std::this_thread::sleep_for(300ms);
  for (int step = 1; step <= 5; ++step) {
    xdo("mousemove " + std::to_string(before.x + 900 + 30 * step) + " " + std::to_string(before.y + 30 + 20 * step));
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(800ms);
  Geometry after = geometry(window);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

// An overlay scrollbar is shown by the engine on every scroller each time the window becomes active, and
// faded out seconds later, repainting the scroller at every step (a restore from minimised cost a third of a
// core for seconds): the page's scrollers have classic scrollbars, which take their own width.
TEST(Frame, APagesScrollerHasAClassicScrollbarNotAnOverlayOne) {
  e2e::App app;
  const json width = app.value(R"((() => {
    const scroller = document.createElement('div');
    scroller.style.cssText = 'overflow-y: auto; width: 120px; height: 60px; position: fixed; left: 0; top: 0';
    scroller.innerHTML = '<div style="height: 600px"></div>';
    document.body.append(scroller);
    const taken = scroller.offsetWidth - scroller.clientWidth;
    scroller.remove();
    return taken;
  })())");
  EXPECT_GT(width.get<int>(), 0) << "the scrollbar lies over the content: an overlay scrollbar";
}

TEST(Frame, ThePageReadsAndFollowsTheDesktopsColourScheme) {
  testing_portal::StandInPortal portal(2);  // prefers light
  e2e::App app;
  EXPECT_TRUE(app.wait_until("window.__SHELL_INTERNALS__.invoke('window_color_scheme').then(r => r.scheme === 'light')"));
  app.value(R"((window.__schemes = [], window.__SHELL_INTERNALS__.listen('quorvane://color-scheme',
                 (e) => window.__schemes.push(e.payload.scheme)).then(() => true)))");
  portal.set(1);
  EXPECT_TRUE(app.wait_until("window.__schemes.join() === 'dark'")) << app.value("window.__schemes").dump();
  EXPECT_EQ(app.value(invoke("window_color_scheme")), json({{"scheme", "dark"}}));
}

TEST(Frame, WithoutAPortalTheSchemeHasNoPreference) {
  e2e::App app;
  EXPECT_EQ(app.value(invoke("window_color_scheme")), json({{"scheme", "default"}}));
}

}  // namespace
