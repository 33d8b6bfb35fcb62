// The Jam screen in the real window: a room started there shows its invite panel, whose QR code is drawn
// by the web view, and a real click on "Copy link" puts the link on the X clipboard.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e_support/e2e.h"
#include "window/desktop_window.h"

namespace {

using namespace std::chrono_literals;
using namespace desktop_window;
using json = nlohmann::json;

// The page's point (x, y) of the element's centre on the screen, in device pixels.
std::pair<int, int> screen_point(e2e::App& app, const std::string& window, const std::string& selector) {
  auto p = app.value("(() => { const r = document.querySelector(" + json(selector).dump() +
                     ").getBoundingClientRect(); return [(r.x + r.width / 2) * devicePixelRatio, "
                     "(r.y + r.height / 2) * devicePixelRatio]; })()");
  const Geometry g = geometry(window);
  return {g.x + static_cast<int>(p[0].get<double>()), g.y + static_cast<int>(p[1].get<double>())};
}

TEST(JamInvite, ARealClickOnCopyLinkPutsTheInviteLinkOnTheClipboard) {
  e2e::FakeService fake;
  e2e::App app;
  auto status = app.value(
      "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'})");
  ASSERT_EQ(status["signedIn"], true) << status.dump();
  app.value("(window.__replaced = true, setTimeout(() => location.assign('/jam'), 0), true)");
  ASSERT_TRUE(app.wait_until("!window.__replaced && document.readyState === 'complete' && "
                             "__QUORVANE_TEST__.clickText('button', 'Start a Jam')",
                             30s));

  // The invite panel with the web view's own drawing of the QR code, 320 pixels wide.
  ASSERT_TRUE(app.wait_until("document.querySelector('[data-testid=jam-invite-qr]')?.naturalWidth === 320", 20s))
      << app.value("document.querySelector('[data-testid=jam-invite-panel]')?.textContent ?? 'no panel'").dump();
  const std::string link = app.value("document.querySelector('[data-testid=jam-invite-link]').textContent");
  EXPECT_NE(link.find("/jam/"), std::string::npos) << link;

  // The session's X server is new: its clipboard starts empty.
  ASSERT_EQ(e2e::output_of("xclip -selection clipboard -o"), "");
  const std::string window = window_of(app.pid());
  ASSERT_FALSE(window.empty());
  xdo("windowactivate --sync " + window);
  auto [x, y] = screen_point(app, window, "[data-testid=jam-invite-panel] button:not([aria-label])");
  xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");

  EXPECT_TRUE(e2e::eventually([&] { return e2e::output_of("xclip -selection clipboard -o") == link; }))
      << "the clipboard holds \"" << e2e::output_of("xclip -selection clipboard -o") << "\"";
  EXPECT_TRUE(app.wait_until("document.body.textContent.includes('Link copied to clipboard')"));
}

}  // namespace
