#pragma once
// The signed-in client in the real window: signing in, loading a route afresh, and real pointer clicks
// on elements of the page (xdotool).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "e2e_support/e2e.h"
#include "window/desktop_window.h"

namespace signed_in {

using namespace std::chrono_literals;
using desktop_window::Geometry;
using desktop_window::geometry;
using desktop_window::xdo;

inline const char* kEmail = "demo@quorvane.test";
inline const char* kPassword = "correct horse battery";

inline const std::string kFramePainted =
    "!!document.querySelector('[data-testid=app-layout]:not([hidden]) [data-testid=window-controls]')";
inline const std::string kDeviceId = "localStorage.getItem('quorvane:desktop-device')";

// A profile that outlives one run of the program: its HOME and XDG folders.
struct Profile {
  e2e::TempDir dir;
  std::map<std::string, std::string> env() const {
    const std::string home = dir.path().string();
    return {{"HOME", home},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_STATE_HOME", home + "/.local/state"}};
  }
};

// Quits from the tray's "Quit", as a user does, and waits for the program to end.
inline void quit_from_the_tray(e2e::App& app) {
  app.value("(window.webkit.messageHandlers.quorvaneTestQuit.postMessage(null), true)");
  auto status = app.wait_exit(20s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 0);
}

// Signs in through the page's form, as a user does.
inline void sign_in_through_the_form(e2e::App& app) {
  ASSERT_TRUE(app.wait_until("document.querySelector('form[aria-label=\"Log in with email\"] button[type=submit]')"));
  app.value(std::string(R"((() => {
    const form = document.querySelector('form[aria-label="Log in with email"]');
    form.querySelector('input[name=email]').value = ')") + kEmail + R"(';
    form.querySelector('input[name=password]').value = ')" + kPassword + R"(';
    form.querySelector('button[type=submit]').click();
    return true;
  })())");
}

// Loads `path` afresh and waits for the new document's signed-in frame there.
inline void load_frame(e2e::App& app, const std::string& path) {
  app.value("(window.__replaced = true, setTimeout(() => location.assign('" + path + "'), 0), true)");
  ASSERT_TRUE(app.wait_until("!window.__replaced && document.readyState === 'complete' && location.pathname === '" +
                                 path + "' && " + kFramePainted,
                             30s))
      << app.value("location.href").dump();
}

// Signs in through the native command and loads the frame at "/home".
inline void sign_in(e2e::App& app) {
  auto status = app.value(std::string("window.__SHELL_INTERNALS__.invoke('auth_login', {email: '") + kEmail +
                          "', password: '" + kPassword + "'})");
  ASSERT_EQ(status["signedIn"], true) << status.dump();
  load_frame(app, "/home");
}

// The page's point (x, y) of the element on the screen, in device pixels.
inline std::pair<int, int> screen_point(e2e::App& app, const std::string& window, const std::string& selector) {
  auto p = app.value("(() => { const r = document.querySelector('" + selector +
                     "').getBoundingClientRect(); return [(r.x + r.width / 2) * devicePixelRatio, "
                     "(r.y + r.height / 2) * devicePixelRatio]; })()");
  const Geometry g = geometry(window);
  return {g.x + static_cast<int>(p[0].get<double>()), g.y + static_cast<int>(p[1].get<double>())};
}

inline void click(e2e::App& app, const std::string& window, const std::string& selector) {
  auto [x, y] = screen_point(app, window, selector);
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

}  // namespace signed_in
