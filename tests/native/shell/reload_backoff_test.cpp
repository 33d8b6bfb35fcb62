// When the web client is reloaded after its web process ended.
#include <gtest/gtest.h>

#include "shell/reload_backoff.h"

namespace {

using namespace std::chrono_literals;
using shell::ReloadBackoff;

TEST(ReloadBackoff, SoonFirstThenLaterAndAtMostThreeAMinute) {
  const auto t0 = ReloadBackoff::Clock::time_point{} + 1000s;
  ReloadBackoff backoff;
  struct Step {
    std::chrono::seconds ended_at;  // after t0
    std::chrono::milliseconds delay;
  } steps[] = {
      {0s, 0ms},      // first loss: at once
      {1s, 2000ms},   // second: a little later (reload at 3 s)
      {4s, 10000ms},  // third: later still (reload at 14 s)
      {15s, 45000ms}, // fourth within the minute: not before a minute after the first reload (60 s)
      {61s, 10000ms}, // the first reload left the minute; two remain in it
      {300s, 0ms},    // quiet for minutes: at once again
  };
  for (const auto& s : steps) {
    EXPECT_EQ(backoff.next(t0 + s.ended_at), s.delay) << "ended at " << s.ended_at.count() << " s";
  }
}

TEST(ReloadBackoff, NoMinuteEverHoldsMoreThanTheLimit) {
  // A page that kills its process as soon as it loads: reloads never exceed the limit in any minute.
  const auto t0 = ReloadBackoff::Clock::time_point{} + 1000s;
  ReloadBackoff backoff;
  std::vector<ReloadBackoff::Clock::time_point> reloads;
  auto now = t0;
  for (int i = 0; i < 40; ++i) {
    now += backoff.next(now);
    reloads.push_back(now);
    now += 200ms;  // the new process dies shortly after
  }
  for (size_t i = 3; i < reloads.size(); ++i) EXPECT_GE(reloads[i] - reloads[i - 3], 60s) << i;
}

}  // namespace
