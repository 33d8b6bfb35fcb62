// The soak's trend verdict over 20-minute windows of readings every 20 s.
#include "soak_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using soak_windows::Reading;

// Readings every 20 s (three a minute) for `minutes`, the value of each from its minute.
std::vector<Reading> series(double minutes, const std::function<double(double)>& mb) {
  std::vector<Reading> out;
  for (double m = 0; m < minutes; m += 1.0 / 3) out.push_back({m, mb(m)});
  return out;
}

// A collector's saw: climbs from `low` to `high` over `period` minutes, then drops back.
std::function<double(double)> saw(double low, double high, double period) {
  return [=](double m) { return low + (high - low) * std::fmod(m, period) / period; };
}

TEST(SoakWindows, MedianAndHighestPerCompleteWindow) {
  // Window 1 holds 1..5 (median 3), window 2 holds 10 and 20 (median 15); the reading at minute 20 and
  // the one past the end go to no complete window, as does one before the start.
  const std::vector<Reading> r{{-1, 99}, {0, 5}, {3, 1}, {6, 4}, {9, 2}, {9.9, 3}, {10.5, 20}, {15, 10}, {20, 50}};
  const auto ws = soak_windows::windows(r, 10, 20);
  ASSERT_EQ(ws.size(), 2u);
  EXPECT_EQ(ws[0].readings, 5u);
  EXPECT_DOUBLE_EQ(ws[0].median, 3);
  EXPECT_DOUBLE_EQ(ws[0].highest, 5);
  EXPECT_EQ(ws[1].readings, 2u);
  EXPECT_DOUBLE_EQ(ws[1].median, 15);
  EXPECT_DOUBLE_EQ(ws[1].highest, 20);
  EXPECT_EQ(soak_windows::windows(r, 10, 19.9).size(), 1u);  // the second window is not over yet
}

TEST(SoakWindows, VerdictOverSeries) {
  struct Case {
    std::string name;
    double minutes;
    std::function<double(double)> mb;
    bool ready, median_holds, highest_holds;
  };
  const std::vector<Case> cases{
      {"flat", 120, [](double) { return 500.0; }, true, true, true},
      // The saw between 397 and 681 MB, waves of 7 minutes: bounded, so it holds.
      {"bounded saw", 120, saw(397, 681, 7), true, true, true},
      // A first window far above the rest (start-up caches) does not count against the median.
      {"high start, then flat", 120, [](double m) { return m < 20 ? 900.0 : 500.0; }, true, true, true},
      // 0.1 % a minute: the last window's median is about 9 % over the second's, the highest about 2 %.
      {"slow climb", 120, [](double m) { return 500 * (1 + 0.001 * m); }, true, false, true},
      // The same saw riding a climb of 1 MB a minute.
      {"saw on a climb", 120, [](double m) { return saw(397, 681, 7)(m) + m; }, true, false, true},
      // A median that holds but one peak far over every earlier one.
      {"one new peak", 120, [](double m) { return m > 110 && m < 111 ? 800.0 : 500.0; }, true, true, false},
      {"two windows only", 40, [](double) { return 500.0; }, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = soak_windows::verdict(soak_windows::windows(series(c.minutes, c.mb), 20, c.minutes));
    EXPECT_EQ(v.ready, c.ready);
    EXPECT_EQ(v.median_holds, c.median_holds);
    EXPECT_EQ(v.highest_holds, c.highest_holds);
    EXPECT_EQ(v.holds(), c.ready && c.median_holds && c.highest_holds);
  }
}

TEST(SoakWindows, LimitIsFivePercentInclusive) {
  // Windows of 100, 100, 105 (median and highest alike): exactly +5 % holds, a little more does not.
  const auto at = [](double last) {
    return soak_windows::verdict(soak_windows::windows({{5, 100}, {25, 100}, {45, last}}, 20, 60));
  };
  EXPECT_TRUE(at(105).holds());
  EXPECT_NEAR(at(105).median_growth, 0.05, 1e-12);
  EXPECT_FALSE(at(105.2).median_holds);
  EXPECT_FALSE(at(105.2).highest_holds);
}

TEST(SoakWindows, EmptyWindowGivesNoVerdict) {
  // The watch stopped reading for a whole window: no verdict rather than one from a zero median.
  const auto v = soak_windows::verdict(soak_windows::windows({{5, 100}, {25, 100}, {65, 100}}, 20, 80));
  EXPECT_FALSE(v.ready);
  EXPECT_FALSE(v.holds());
}

TEST(SoakWindows, AProcessThatIsNotThereGivesNoReading) {
  const std::vector<std::string> members{"program", "web", "network"};
  const std::map<std::string, double> whole{{"tree", 400}, {"program", 40}, {"web", 345}, {"network", 15}};
  // The web process ended: the tree still has the other two, but neither it nor the web process reads.
  const std::map<std::string, double> no_web{{"tree", 55}, {"program", 40}, {"network", 15}};
  struct Case {
    const std::map<std::string, double>* look;
    std::string key;
    std::optional<double> mb;
  };
  const std::map<std::string, double> nothing;
  for (const auto& c : std::vector<Case>{{&whole, "tree", 400},
                                         {&whole, "web", 345},
                                         {&no_web, "tree", std::nullopt},
                                         {&no_web, "web", std::nullopt},
                                         {&no_web, "program", 40},
                                         {&nothing, "program", std::nullopt}})
    EXPECT_EQ(soak_windows::reading_of(*c.look, c.key, members), c.mb) << c.key;

  // Readings that stop when the web process ends leave its later windows empty: no verdict, where
  // readings of 0 MB from then on would have read as memory let go of.
  std::vector<Reading> web;
  for (const auto& r : series(120, [](double) { return 345.0; }))
    if (r.minute < 60) web.push_back(r);
  EXPECT_FALSE(soak_windows::verdict(soak_windows::windows(web, 20, 120)).ready);
  auto zeros = web;
  for (const auto& r : series(120, [](double) { return 0.0; }))
    if (r.minute >= 60) zeros.push_back(r);
  EXPECT_TRUE(soak_windows::verdict(soak_windows::windows(zeros, 20, 120)).holds());
}

}  // namespace
