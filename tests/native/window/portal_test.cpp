// The colour-scheme watch against a stand-in settings portal on the private session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "deep_link/fake_host.h"
#include "window/color_scheme.h"
#include "window/stand_in_portal.h"

namespace {

using namespace std::chrono_literals;
using color_scheme::Scheme;
using testing_host::FakeHost;
using Strings = std::vector<std::string>;

template <class F>
bool spin_until(F done, std::chrono::milliseconds timeout = 10s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(ColorSchemeWatch, ReadsThePortalAndFollowsItsChanges) {
  FakeHost host;
  testing_portal::StandInPortal portal(2);
  color_scheme::watch();
  ASSERT_TRUE(spin_until([] { return color_scheme::current() == Scheme::light; }));
  portal.set(1);
  ASSERT_TRUE(spin_until([] { return color_scheme::current() == Scheme::dark; }));
  portal.set(1);  // unchanged: nothing more is sent
  portal.set(0);
  ASSERT_TRUE(spin_until([] { return color_scheme::current() == Scheme::none; }));
  EXPECT_EQ(host.log(), (Strings{R"(emit quorvane://color-scheme {"scheme":"light"})",
                                 R"(emit quorvane://color-scheme {"scheme":"dark"})",
                                 R"(emit quorvane://color-scheme {"scheme":"default"})"}));
}

TEST(ColorSchemeWatch, AnOlderPortalIsReadThroughRead) {
  FakeHost host;
  testing_portal::StandInPortal portal(1, /*read_one=*/false);
  color_scheme::watch();
  EXPECT_TRUE(spin_until([] { return color_scheme::current() == Scheme::dark; }));
}

TEST(ColorSchemeWatch, NoPortalMeansNoPreference) {
  FakeHost host;
  color_scheme::watch();
  // The call fails at once on a bus without the portal; give it time to answer all the same.
  auto until = std::chrono::steady_clock::now() + 1s;
  spin_until([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(color_scheme::current(), Scheme::none);
  EXPECT_TRUE(host.log().empty());
}

}  // namespace
