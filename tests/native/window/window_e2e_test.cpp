// The main window under a real window manager: closing hides it, a later launch brings it back,
// quitting ends the process after the grace period, and navigation stays inside the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "e2e_support/e2e.h"
#include "window/desktop_window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using desktop_window::mapped;
using desktop_window::window_of;

TEST(Window, TheWindowManagersCloseHidesAndALaterLaunchBringsItBack) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  e2e::output_of("xdotool windowactivate --sync " + window);
  e2e::output_of("xdotool key --clearmodifiers alt+F4");  // openbox's close binding

  EXPECT_TRUE(e2e::eventually([&] { return !mapped(window); })) << "the window is still shown";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(app.running());
  EXPECT_EQ(app.value("document.visibilityState"), "hidden");  // the page lives on behind the hidden window

  // A later launch without arguments shows, un-minimises and focuses it; the second process ends.
  EXPECT_EQ(app.launch_again({}), 0);
  EXPECT_TRUE(e2e::eventually([&] { return mapped(window); })) << "the window did not come back";
  EXPECT_TRUE(e2e::eventually([&] { return e2e::output_of("xdotool getactivewindow") == window; }));

  e2e::output_of("xdotool windowminimize --sync " + window);
  EXPECT_TRUE(e2e::eventually([&] { return !mapped(window); }));
  EXPECT_EQ(app.launch_again({}), 0);
  EXPECT_TRUE(e2e::eventually([&] { return mapped(window); })) << "the minimised window was not restored";
  EXPECT_TRUE(e2e::eventually([&] { return e2e::output_of("xdotool getactivewindow") == window; }));
  EXPECT_TRUE(app.running());
}

// Hidden by a close and shown again (a later launch; the tray's show item takes the same way), the window
// comes back where the user had moved it and at the size it had, not placed anew.
TEST(Window, AWindowShownAgainAfterACloseKeepsItsPlaceAndSize) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  e2e::output_of("xdotool windowsize --sync " + window + " 1000 640");
  const desktop_window::Geometry placed = desktop_window::geometry(window);
  e2e::output_of("xdotool windowmove --sync " + window + " 37 45");
  // xdotool's --sync may return before the window stands at its new place: the place it held before the
  // move is no place the user gave it.
  desktop_window::Geometry before;
  ASSERT_TRUE(e2e::eventually([&] {
    before = desktop_window::geometry(window);
    return before.width == 1000 && before.height == 640 && (before.x != placed.x || before.y != placed.y);
  })) << "the window manager did not move the window: at " << before.x << "," << before.y << " " << before.width
      << "x" << before.height;

  e2e::output_of("xdotool windowactivate --sync " + window);
  e2e::output_of("xdotool key --clearmodifiers alt+F4");
  ASSERT_TRUE(e2e::eventually([&] { return !mapped(window); }))
      << "the window is still shown; active " << e2e::output_of("xdotool getactivewindow") << ", focus "
      << e2e::output_of("xdotool getwindowfocus") << ", window " << window << "; "
      << e2e::output_of("xprop -id " + window + " _NET_WM_STATE WM_STATE") << "; page " << app.value("document.visibilityState")
      << "; a second press: " << (e2e::output_of("xdotool key --clearmodifiers alt+F4"), e2e::eventually([&] { return !mapped(window); }) ? "closed" : "still shown");
  EXPECT_EQ(app.launch_again({}), 0);
  ASSERT_TRUE(e2e::eventually([&] { return mapped(window); })) << "the window did not come back";

  desktop_window::Geometry after;
  EXPECT_TRUE(e2e::eventually([&] {
    after = desktop_window::geometry(window);
    return after.x == before.x && after.y == before.y && after.width == before.width && after.height == before.height;
  })) << "shown at " << after.x << "," << after.y << " " << after.width << "x" << after.height << " instead of "
      << before.x << "," << before.y << " " << before.width << "x" << before.height;
}

// Unmapped by another program (a window manager or a pager; here xdotool) while the program has not hidden
// it, the window's page counts itself hidden, as after the program's own hide, and so stops painting;
// mapped again, it is shown, and keys typed in the window reach it again.
TEST(Window, AnUnmapFromOutsideHidesThePageUntilTheWindowIsMappedAgain) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  const std::string field = "document.querySelector('input:not([type=hidden])')";
  ASSERT_TRUE(app.wait_until(field + " !== null", 30s)) << app.value("location.pathname");
  e2e::output_of("xdotool windowactivate --sync " + window);
  ASSERT_TRUE(app.wait_until("document.visibilityState === 'visible' && document.hasFocus()"));

  e2e::output_of("xdotool windowunmap --sync " + window);
  EXPECT_TRUE(app.wait_until("document.visibilityState === 'hidden'")) << "the page still counts itself shown";
  EXPECT_TRUE(app.running());

  e2e::output_of("xdotool windowmap --sync " + window);
  EXPECT_TRUE(app.wait_until("document.visibilityState === 'visible'")) << "the page did not come back";
  e2e::output_of("xdotool windowactivate --sync " + window);
  app.value("(" + field + ".focus(), true)");
  desktop_window::xdo("type --delay 20 back");
  EXPECT_TRUE(app.wait_until(field + ".value === 'back'")) << app.value(field + ".value");
}

// The engine's own menu (Back, Forward, Stop, Reload: a reload stops the music) never opens outside
// text; in a text field it offers only the editing entries. Right clicks and Shift+F10 as a user gives
// them; ":menus" reads the menus shown on screen.
TEST(Window, TheEnginesMenuOpensOnlyInTextWithItsEditingEntries) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  e2e::output_of("xdotool windowactivate --sync " + window);
  auto menus = [&] { return app.value(":menus"); };
  auto click_at = [&](int x, int y) {
    desktop_window::xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                        " click 3");
  };
  const std::string field = "document.querySelector('input:not([type=hidden])')";
  ASSERT_TRUE(app.wait_until(field + " !== null", 30s)) << app.value("location.pathname");

  // An empty spot of the page, by the pointer and by the keyboard.
  click_at(40, 400);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(menus(), nlohmann::json::array());
  app.value("(document.activeElement && document.activeElement.blur(), true)");
  desktop_window::xdo("key --clearmodifiers shift+F10");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(menus(), nlohmann::json::array());
  EXPECT_EQ(app.value("performance.getEntriesByType('navigation')[0].type"), "navigate");  // never reloaded

  // A text field holding text: the editing entries only.
  const auto box = app.value("(r => [Math.round(r.x + 10), Math.round(r.y + r.height / 2)])(" + field +
                             ".getBoundingClientRect())");
  app.value("(" + field + ".focus(), " + field + ".select(), true)");
  desktop_window::xdo("type --delay 20 words");
  click_at(box[0].get<int>(), box[1].get<int>());
  ASSERT_TRUE(e2e::eventually([&] { return !menus().empty(); })) << "no menu in the text field";
  EXPECT_EQ(menus(), nlohmann::json::parse(R"([["Cut", "Copy", "Paste", "-", "Select All"]])"));
  desktop_window::xdo("key Escape");
  EXPECT_TRUE(e2e::eventually([&] { return menus().empty(); }));
}

TEST(Window, ThePageTurnsFullscreenOnAndOff) {
  e2e::App app;
  const std::string invoke = "window.__SHELL_INTERNALS__.invoke('window_set_fullscreen', ";
  const std::string size = "[window.innerWidth, window.innerHeight]";
  EXPECT_EQ(app.value(invoke + "{ enter: false })"), nullptr);  // not fullscreen: nothing changes
  EXPECT_EQ(app.value(size), nlohmann::json({1280, 820}));
  EXPECT_EQ(app.value(invoke + "{ enter: true })"), nullptr);
  EXPECT_TRUE(app.wait_until("window.innerWidth === screen.width && window.innerHeight === screen.height"));
  EXPECT_EQ(app.value(invoke + "{ enter: true })"), nullptr);  // already fullscreen: unchanged
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app.value("window.innerWidth === screen.width"), true);
  EXPECT_EQ(app.value(invoke + "{ enter: false })"), nullptr);
  EXPECT_TRUE(app.wait_until("window.innerWidth === 1280 && window.innerHeight === 820"));
}

TEST(Window, ThePageChoosesTheLightOrDarkTheme) {
  e2e::App app;
  const std::string dark = "matchMedia('(prefers-color-scheme: dark)').matches";
  // The client reports its own theme as it starts; let it settle so that report cannot land after ours.
  ASSERT_TRUE(app.wait_until("location.pathname === '/login'"));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(app.wait_until(dark));  // dark from the start
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('window_chrome', { dark: false, background: [255, 255, 255] })"),
            nullptr);
  EXPECT_TRUE(app.wait_until("!" + dark));
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('window_chrome', { dark: true, background: [0, 0, 0] })"),
            nullptr);
  EXPECT_TRUE(app.wait_until(dark));
}

TEST(Window, QuitWithoutAnAnswerFromThePageEndsAfterTheGracePeriod) {
  e2e::App app;
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  // A blank page in the view: nobody answers the announcement.
  app.value("(location.href = 'about:blank', true)");
  ASSERT_TRUE(app.wait_until("location.href === 'about:blank' && document.readyState === 'complete'"));
  auto start = Clock::now();
  app.value("(window.webkit.messageHandlers.quorvaneTestQuit.postMessage(null), true)");
  EXPECT_TRUE(e2e::eventually([&] { return !mapped(window); }, 2s)) << "the window was not hidden first";
  auto status = app.wait_exit(10s);
  auto waited = Clock::now() - start;
  ASSERT_TRUE(status) << "the process did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_GE(waited, 2400ms);
  EXPECT_LT(waited, 4500ms);
}

TEST(Navigation, SecureAddressesInTheOpenersScopeOpenInTheBrowserOnceAndThePageStays) {
  e2e::TempDir logs;
  const auto log = logs.path() / "browser.log";
  e2e::AppOptions options;
  options.browser_script = e2e::recording_browser(log);
  e2e::App app(options);
  // The client settles first (signed out, at its sign-in path); no link may move it from there.
  ASSERT_TRUE(app.wait_until("location.pathname === '/login'"));
  const std::string home = "shell://localhost/login";

  // Refused outright: nothing opens, also for a secure address outside the opener's scope.
  for (const char* target : {"http://localhost:5173/", "mailto:someone@example.com", "file:///etc/hostname",
                             "data:text/html,x", "quorvane://track/a1", "https://example.com/outside"}) {
    app.value(std::string("(location.href = '") + target + "', true)");
  }
  // Handed to the browser.
  app.value("(location.href = 'https://github.com/page?q=1#f', true)");
  ASSERT_TRUE(e2e::eventually([&] { return !e2e::read_lines(log).empty(); })) << "the browser was not started";
  EXPECT_EQ(app.value("location.href"), home);

  // A new window is never made; its https target goes to the browser when the opener may open it.
  EXPECT_EQ(app.value("window.open('https://example.org/new') === null"), true);
  EXPECT_EQ(app.value("window.open('https://discord.com/new') === null"), true);
  // Requests are decided in order, and a browser started for one asked after the last of them had been
  // written down: once it has, every request before it has been decided and its browser has run.
  EXPECT_TRUE(e2e::eventually([&] { return e2e::read_lines(log).size() >= 2; }));
  app.value("(location.href = 'https://github.com/last', true)");
  ASSERT_TRUE(e2e::eventually([&] { return e2e::read_lines(log).size() >= 3; }));
  EXPECT_EQ(e2e::read_lines(log), (std::vector<std::string>{"https://github.com/page?q=1#f", "https://discord.com/new",
                                                            "https://github.com/last"}));
  EXPECT_EQ(e2e::output_of("xdotool search --onlyvisible --pid " + std::to_string(app.pid())).find('\n'), std::string::npos);
  EXPECT_EQ(app.value("location.href"), home);
}

TEST(Navigation, NewTabLinksGoToTheOpenerWithinItsScope) {
  e2e::TempDir logs;
  const auto log = logs.path() / "browser.log";
  e2e::AppOptions options;
  options.browser_script = e2e::recording_browser(log);
  e2e::App app(options);
  app.value(R"((() => {
    window.__link = (href, target) => {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      a.textContent = 'x';
      document.body.appendChild(a);
      return a;
    };
    window.__click = (a, init) => a.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, composed: true, button: 0 }, init)));
    return true;
  })())");
  // Through the opener, which opens only addresses in its scope.
  app.value("__click(__link('https://github.com/blank', '_blank'), {})");
  app.value("__click(__link('https://discord.com/ctrl'), { ctrlKey: true })");
  app.value("__click(__link('https://example.com/outside', '_blank'), {})");
  app.value("__click(__link('mailto:a@example.com', '_blank'), { shiftKey: true })");
  // Not for the click script: handled by the page, the wrong button, a scheme it leaves alone.
  app.value("(() => { const a = __link('https://github.com/handled', '_blank'); a.addEventListener('click', e => e.preventDefault()); __click(a, {}); return true; })()");
  app.value("__click(__link('https://github.com/right', '_blank'), { button: 2 })");
  app.value("__click(__link('ftp://example.com/f', '_blank'), {})");
  // A Meta-click asks for a new window, and a plain click navigates: the guard applies the opener's
  // scope to both.
  app.value("__click(__link('https://github.com/meta', '_blank'), { metaKey: true })");
  app.value("__click(__link('https://github.com/plain'), {})");
  app.value("__click(__link('https://example.com/meta', '_blank'), { metaKey: true })");
  app.value("__click(__link('https://example.com/plain'), {})");

  // Once a link clicked after all of these has reached the browser, every one before it has been decided
  // and its browser has run.
  EXPECT_TRUE(e2e::eventually([&] { return e2e::read_lines(log).size() >= 4; }));
  app.value("__click(__link('https://github.com/last', '_blank'), {})");
  ASSERT_TRUE(e2e::eventually([&] { return e2e::read_lines(log).size() >= 5; }));
  auto lines = e2e::read_lines(log);
  EXPECT_EQ(lines.back(), "https://github.com/last");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"https://discord.com/ctrl", "https://github.com/blank",
                                             "https://github.com/last", "https://github.com/meta",
                                             "https://github.com/plain"}));
  // The page stays where the client put it (signed out: its sign-in path).
  EXPECT_EQ(app.value("location.href"), "shell://localhost/login");
}

}  // namespace
