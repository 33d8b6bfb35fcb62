#pragma once
// The long soak's trend: the web engine collects garbage and lets go of caches in waves, so one reading
// against another says little. The readings taken every few seconds are cut into windows of equal
// length (20 minutes in the soak); each window has its median and its highest. A series holds when the
// last window's median is at most 5 % over the second window's (the first one still settling) and the
// last window's highest is at most 5 % over the highest of every window before it.
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace soak_windows {

struct Reading {
  double minute = 0;  // since the soak began
  double mb = 0;
};

// One look at a tree gives PSS in MB by process ("program", "web", "network") and for the whole
// ("tree"). A process that was not there has no reading: had it read as 0 MB, a web process that ended
// would pass for memory let go of, and its series would "hold". The whole reads only while every one of
// `members` is there.
inline std::optional<double> reading_of(const std::map<std::string, double>& look, const std::string& key,
                                        const std::vector<std::string>& members) {
  if (key == "tree" && std::ranges::any_of(members, [&](const std::string& m) { return !look.contains(m); }))
    return std::nullopt;
  const auto at = look.find(key);
  if (at == look.end()) return std::nullopt;
  return at->second;
}

struct Window {
  double from = 0, to = 0;  // minutes, the end excluded
  std::size_t readings = 0;
  double median = 0, highest = 0;
};

// The median of a series (the mean of the two middle values when their count is even); 0 when empty.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The complete windows of `length` minutes up to minute `until` (a window that ends after it is left
// out, as is a reading before minute 0). A window without readings has a count of 0 and median 0.
inline std::vector<Window> windows(const std::vector<Reading>& readings, double length, double until) {
  std::vector<Window> out;
  if (length <= 0) return out;
  for (double from = 0; from + length <= until + 1e-9; from += length) {
    std::vector<double> values;
    for (const auto& r : readings)
      if (r.minute >= from && r.minute < from + length) values.push_back(r.mb);
    Window w{from, from + length, values.size(), median(values), 0};
    for (double v : values) w.highest = std::max(w.highest, v);
    out.push_back(w);
  }
  return out;
}

struct Verdict {
  bool ready = false;          // three windows with readings at least: the last, the second and one between
  double median_growth = 0;    // the last window's median over the second's, as a fraction (0.05 is +5 %)
  double highest_growth = 0;   // the last window's highest over the highest of the windows before it
  bool median_holds = false, highest_holds = false;
  bool holds() const { return ready && median_holds && highest_holds; }
};

inline Verdict verdict(const std::vector<Window>& ws, double limit = 0.05) {
  Verdict v;
  if (ws.size() < 3) return v;
  for (const auto& w : ws)
    if (w.readings == 0) return v;
  const Window& last = ws.back();
  double before = 0;
  for (std::size_t i = 0; i + 1 < ws.size(); ++i) before = std::max(before, ws[i].highest);
  v.ready = ws[1].median > 0 && before > 0;
  if (!v.ready) return v;
  v.median_growth = last.median / ws[1].median - 1;
  v.highest_growth = last.highest / before - 1;
  v.median_holds = v.median_growth <= limit + 1e-12;
  v.highest_holds = v.highest_growth <= limit + 1e-12;
  return v;
}

}  // namespace soak_windows
