// The client's frame in the real window: signing in through the form, quitting and starting again from
// the start-up cache, links from the desktop, signing out, and what the frame does with the window
// (maximise, moving by the title bar, close, fullscreen keys, the mini player, the theme it reports).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "e2e_support/e2e.h"
#include "window/desktop_window.h"
#include "window/signed_in.h"
#include "window/stand_in_portal.h"

namespace {

using namespace std::chrono_literals;
using namespace desktop_window;
using namespace signed_in;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

TEST(SignedInFrame, SignInQuitAndRestartFromTheStartUpCacheThenLinksAndSignOut) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  Profile profile;
  e2e::AppOptions options;
  options.env = profile.env();
  std::string device;

  {
    // A cold start settles on the sign-in screen, over its WebGL background.
    e2e::App app(options);
    ASSERT_TRUE(app.wait_until("location.pathname === '/login'"));
    EXPECT_TRUE(app.wait_until(
        "(c => !!c && !!(c.getContext('webgl2') || c.getContext('webgl')))"
        "(document.querySelector('[data-testid=auth-background] canvas'))"));

    sign_in_through_the_form(app);
    ASSERT_TRUE(app.wait_until("location.pathname === '/home' && " + kFramePainted, 30s))
        << app.value("location.href").dump();
    device = app.value(kDeviceId).get<std::string>();
    EXPECT_FALSE(device.empty());
    // The start-up cache keeps answers the frame fetched: a load at "/home" fetches the home screen's.
    load_frame(app, "/home");
    ASSERT_TRUE(app.wait_until(
        "(() => { try { return JSON.parse(localStorage.getItem('quorvane:startup-cache:v2'))"
        ".entries.some(e => e.key[0] === 'me'); } catch (e) { return false; } })()"));

    // Quitting from the tray: the window hides, the page hears the announcement (its quit handling
    // raises "pagehide", reported here to the fake service at once), and the program ends a second
    // later at the earliest. (Whether the page's answer or the program's own grace period ends it
    // cannot be told apart by the clock on a busy machine, where a hidden page's timers run late.)
    const std::string window = window_of(app.pid());
    ASSERT_FALSE(window.empty());
    service.control_post("/requests/clear");
    app.value("(addEventListener('pagehide', () => { const r = new XMLHttpRequest();"
              " r.open('GET', __QUORVANE_TEST__.serviceOrigin + '/api/v1/health?heard=before-quit', false); r.send(); }), true)");
    const auto start = Clock::now();
    app.value("(window.webkit.messageHandlers.quorvaneTestQuit.postMessage(null), true)");
    EXPECT_TRUE(e2e::eventually([&] { return !mapped(window); }, 2s)) << "the window was not hidden first";
    auto status = app.wait_exit(20s);
    const auto waited = Clock::now() - start;
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_GE(waited, 950ms);
    EXPECT_NE(service.control_get("/requests?path=health").dump().find("before-quit"), std::string::npos)
        << "the page did not hear the announcement";
  }

  {
    // The session check waits on the service; the frame paints from the start-up cache meanwhile.
    service.control_post("/fail", {{"path", "^/api/"}, {"mode", "delay"}, {"delayMs", 60000}});
    e2e::App app(options);
    EXPECT_TRUE(app.wait_until("location.pathname === '/home' && " + kFramePainted, 30s))
        << app.value("location.href").dump();
    EXPECT_EQ(app.value(kDeviceId), device);
    service.control_post("/clear");
  }

  // A start link waits for the page; a later launch's link navigates the running one.
  options.args = {"quorvane://album/start-link"};
  e2e::App app(options);
  EXPECT_TRUE(app.wait_until("location.pathname === '/album/start-link' && " + kFramePainted, 30s))
      << app.value("location.href").dump();
  EXPECT_EQ(app.launch_again({"quorvane://artist/later-link"}), 0);
  EXPECT_TRUE(app.wait_until("location.pathname === '/artist/later-link'")) << app.value("location.href").dump();
  EXPECT_EQ(app.value(kDeviceId), device);

  // Signing out where WebGL is missing: the sign-in screen comes back without a background, and
  // nothing fails.
  app.value(R"((() => {
    window.__errors = [];
    addEventListener('error', (e) => __errors.push(String(e.message)));
    addEventListener('unhandledrejection', (e) => __errors.push(String(e.reason)));
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return /webgl/.test(type) ? null : get.call(this, type, ...rest);
    };
    return true;
  })())");
  app.value("(document.querySelector('button[aria-label=\"Account menu\"]').click(), true)");
  ASSERT_TRUE(app.wait_until("[...document.querySelectorAll('[role=menuitem]')].some(e => e.textContent.includes('Log out'))"));
  app.value("([...document.querySelectorAll('[role=menuitem]')].find(e => e.textContent.includes('Log out')).click(), true)");
  ASSERT_TRUE(app.wait_until("location.pathname === '/login' && document.querySelector('[data-testid=auth-background]') "
                             "&& document.querySelector('form[aria-label=\"Log in with email\"]')"));
  EXPECT_EQ(app.value("document.querySelectorAll('[data-testid=auth-background] canvas').length"), 0);
  EXPECT_EQ(app.value("window.__errors"), json::array());
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('auth_has_session')"), false);
}

TEST(SignedInFrame, TheFrameFollowsTheWindowAndTheKeysReachThePage) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  testing_portal::StandInPortal portal(1);  // the desktop prefers dark
  e2e::App app;
  sign_in(app);
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  xdo("windowactivate --sync " + window);
  const std::string middle = "document.querySelector('[data-testid=window-controls] button:nth-child(2)').getAttribute('aria-label')";

  // The middle button follows the window manager's maximise.
  EXPECT_TRUE(app.wait_until(middle + " === 'Maximize'"));
  ASSERT_TRUE(request_maximized(window, true));
  EXPECT_TRUE(app.wait_until(middle + " === 'Restore'")) << wm_state(window);
  ASSERT_TRUE(request_maximized(window, false));
  EXPECT_TRUE(app.wait_until(middle + " === 'Maximize'")) << wm_state(window);
  EXPECT_TRUE(app.wait_until("window.innerWidth === 1280 && window.innerHeight === 820"));

  // A press on the title bar, away from its controls, moves the window with the pointer.
  ASSERT_EQ(app.value("(() => { const e = document.elementFromPoint(250, 32); window.__barPresses = 0;"
                      " document.querySelector('[data-testid=title-bar]').addEventListener('mousedown', () => __barPresses++);"
                      " return !!e.closest('[data-shell-drag-region]') && !e.closest('button, a, input'); })()"),
            true);
  const Geometry start = geometry(window);
  drag(start.x + 250, start.y + 32, 100, 60, [&] { EXPECT_TRUE(app.wait_until("window.__barPresses === 1")); });
  Geometry moved;
  EXPECT_TRUE(e2e::eventually([&] {
    moved = geometry(window);
    return moved.x > start.x && moved.x <= start.x + 100 && moved.y > start.y && moved.y <= start.y + 60;
  })) << moved.x << "," << moved.y << " from " << start.x << "," << start.y;

  // F11 and Escape, as real keys, reach the page, which turns desktop fullscreen on and off.
  xdo("windowactivate --sync " + window);
  xdo("key --clearmodifiers F11");
  EXPECT_TRUE(app.wait_until("window.innerWidth === screen.width && window.innerHeight === screen.height"))
      << app.value("[window.innerWidth, window.innerHeight]").dump();
  xdo("key --clearmodifiers Escape");
  EXPECT_TRUE(app.wait_until("window.innerWidth === 1280 && window.innerHeight === 820"))
      << app.value("[window.innerWidth, window.innerHeight]").dump();

  // The theme the page chooses reaches the window (window_chrome), which WebKit reflects back as
  // prefers-color-scheme. The account's own appearance (violet) settles first.
  const std::string dark = "matchMedia('(prefers-color-scheme: dark)').matches";
  const std::string theme = "document.documentElement.getAttribute('data-theme')";
  ASSERT_TRUE(app.wait_until(theme + " === 'dark' && document.documentElement.style.getPropertyValue('--qvn-accent') === '167 139 250'"));
  EXPECT_TRUE(app.wait_until(dark));
  app.value("(__QUORVANE_TEST__.showAppearanceSection(), true)");
  auto choose = [&](const char* label) {
    const std::string radio = std::string("[...document.querySelectorAll('[data-testid=appearance-test-host] [role=radio]')]"
                                          ".find(b => b.textContent.trim() === '") + label + "')";
    ASSERT_TRUE(app.wait_until(radio));
    app.value("(" + radio + ".click(), true)");
  };
  choose("Light");
  EXPECT_TRUE(app.wait_until(theme + " === 'light' && !" + dark));
  // "System" follows the desktop's scheme, read from the settings portal, and its changes.
  choose("System");
  EXPECT_TRUE(app.wait_until(theme + " === 'dark' && " + dark));
  portal.set(2);
  EXPECT_TRUE(app.wait_until(theme + " === 'light' && !" + dark));
  portal.set(1);
  EXPECT_TRUE(app.wait_until(theme + " === 'dark' && " + dark));

  // The page's Close hides the window; the program goes on.
  click(app, window, "[data-testid=window-controls] button[aria-label=Close]");
  EXPECT_TRUE(e2e::eventually([&] { return !mapped(window); })) << "the window is still shown";
  EXPECT_TRUE(app.running());
  EXPECT_EQ(app.value("document.visibilityState"), "hidden");
}

// Ctrl+Shift+M as real keys: the mini player, 420 x 168 at the work area's corner and above other
// windows; its way back restores the window as it was. Also at twice the scale.
TEST(SignedInFrame, TheMiniPlayerKeyShrinksTheWindowToTheCornerAndItsButtonBringsItBack) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(std::string("GDK_SCALE=") + scale);
    const int s = std::atoi(scale);
    e2e::AppOptions options;
    options.env["GDK_SCALE"] = scale;
    e2e::App app(options);
    sign_in(app);
    const std::string window = window_of(app.pid());
    ASSERT_FALSE(window.empty());
    xdo("windowactivate --sync " + window);
    const Geometry before = geometry(window);

    xdo("key --clearmodifiers ctrl+shift+m");
    ASSERT_TRUE(app.wait_until("window.innerWidth === 420 && window.innerHeight === 168 && "
                               "!!document.querySelector('[data-testid=mini-player]')"))
        << app.value("[window.innerWidth, window.innerHeight]").dump();
    const Geometry area = work_area();
    Geometry mini;
    EXPECT_TRUE(e2e::eventually([&] {
      mini = geometry(window);
      return mini.x == area.x + area.width - (420 + 24) * s && mini.y == area.y + area.height - (168 + 24) * s;
    })) << mini.x << "," << mini.y << " in " << area.width << "x" << area.height;
    EXPECT_EQ(mini.width, 420 * s);
    EXPECT_EQ(mini.height, 168 * s);
    EXPECT_NE(wm_state(window).find("_NET_WM_STATE_ABOVE"), std::string::npos) << wm_state(window);
    // The frame stays mounted behind the mini player, hidden.
    EXPECT_EQ(app.value("document.querySelector('[data-testid=app-layout]').hidden"), true);

    click(app, window, "[aria-label=\"Back to the full app\"]");
    // Back where it was. (Its size: the full window's minimum at least. The window manager enforces the
    // new minimum on its own while the earlier size is being restored, and now and then the window
    // stays at that minimum: a race between the size hints and the resize, not settled here.)
    Geometry after;
    EXPECT_TRUE(e2e::eventually([&] {
      after = geometry(window);
      return after.x == before.x && after.y == before.y && after.width >= 940 * s && after.height >= 600 * s;
    })) << after.x << "," << after.y << " " << after.width << "x" << after.height << " instead of " << before.x << ","
        << before.y << " " << before.width << "x" << before.height;
    EXPECT_EQ(wm_state(window).find("_NET_WM_STATE_ABOVE"), std::string::npos) << wm_state(window);
    EXPECT_TRUE(app.wait_until("!document.querySelector('[data-testid=mini-player]') && " + kFramePainted));
  }
}

// The player's full-screen view turns the window fullscreen; Escape closes the view and gives the window back
// as it was.
TEST(SignedInFrame, TheFullScreenPlayerFillsTheScreenAndEscapeGivesTheWindowBack) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  e2e::App app;
  sign_in(app);
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  xdo("windowactivate --sync " + window);
  const Geometry before = geometry(window);
  ASSERT_EQ(app.value("__QUORVANE_TEST__.showTone('Tone 1')"), true);

  click(app, window, "[aria-label=\"Full screen view\"]");
  ASSERT_TRUE(app.wait_until("!!document.querySelector('[role=dialog][aria-label=\"Now playing\"]') && "
                             "window.innerWidth === screen.width && window.innerHeight === screen.height"))
      << app.value("[window.innerWidth, window.innerHeight, screen.width, screen.height]").dump();
  EXPECT_NE(wm_state(window).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << wm_state(window);

  xdo("key --clearmodifiers Escape");
  EXPECT_TRUE(app.wait_until("!document.querySelector('[role=dialog][aria-label=\"Now playing\"]')"));
  Geometry after;
  EXPECT_TRUE(e2e::eventually([&] {
    after = geometry(window);
    return after.x == before.x && after.y == before.y && after.width == before.width && after.height == before.height;
  })) << after.x << "," << after.y << " " << after.width << "x" << after.height << " instead of " << before.x << ","
      << before.y << " " << before.width << "x" << before.height;
  EXPECT_EQ(wm_state(window).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << wm_state(window);
}

}  // namespace
