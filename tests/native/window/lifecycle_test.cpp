// Quitting: at once, or after the grace period in which the page can answer.
#include <gtest/gtest.h>

#include "deep_link/fake_host.h"
#include "webkit/tune.h"
#include "window/chrome.h"
#include "window/fullscreen.h"
#include "window/lifecycle.h"

namespace {

using namespace std::chrono_literals;
using testing_host::FakeHost;
using Strings = std::vector<std::string>;

TEST(Quit, HidesAnnouncesAndExitsAfterTheGracePeriod) {
  FakeHost host;
  auto start = std::chrono::steady_clock::now();
  lifecycle::quit();
  EXPECT_EQ(host.log(), (Strings{"hide", "emit quorvane://before-quit null"}));
  // The exit comes on its own, never before the page had its grace period; how late depends on the
  // machine's load, so only its coming at all is bounded.
  ASSERT_TRUE(host.wait_for_calls(3, 60s)) << "no exit after the grace period";
  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].what, "exit");
  EXPECT_EQ(calls[2].code, 0);
  EXPECT_GE(calls[2].at - start, lifecycle::kQuitGrace);
}

TEST(Quit, ExitsAtOnceWhenTheEventCannotBeSent) {
  FakeHost host;
  host.emit_succeeds = false;
  lifecycle::quit();
  EXPECT_EQ(host.log(), (Strings{"hide", "emit quorvane://before-quit null", "exit 0"}));
  lifecycle::app_quit();
  EXPECT_EQ(host.log().back(), "exit 0");
}

TEST(WindowRequests, WithoutAMainWindowNothingIsAsked) {
  EXPECT_EQ(chrome::apply(true), "no main window");  // no host at all
  FakeHost host;
  EXPECT_EQ(chrome::apply(false), "no main window");
  EXPECT_EQ(fullscreen::window_set_fullscreen(true), "no window");
  webkit::tune();  // skipped without a word
  EXPECT_TRUE(host.log().empty());
}

TEST(WindowRequests, ReachTheMainWindowThroughTheHost) {
  FakeHost host;
  host.window = true;
  EXPECT_EQ(chrome::apply(false), std::nullopt);
  EXPECT_EQ(fullscreen::window_set_fullscreen(true), std::nullopt);
  webkit::tune();
  lifecycle::on_close_request();
  EXPECT_EQ(host.log(), (Strings{"theme \"light\"", "fullscreen true", R"(tune {"cacheModel":2,"pageCache":false})",
                                 "hide"}));
}

}  // namespace
