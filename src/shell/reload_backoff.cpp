/*
 * Keeps the times of recent reloads, planned ones included, and picks each delay from how many
 * still lie in the window.
 */
#include "shell/reload_backoff.h"

#include <algorithm>

namespace shell {

ReloadBackoff::ReloadBackoff(Limits limits) : limits_(std::move(limits)) {
  // next() indexes with steps.size() - 1, which would wrap around on an empty list.
  if (limits_.steps.empty()) limits_.steps.push_back(std::chrono::milliseconds(0));
  limits_.per_window = std::max(1u, limits_.per_window);
}

std::chrono::milliseconds ReloadBackoff::next(Clock::time_point now) {
  while (!reloads_.empty() && reloads_.front() <= now - limits_.window) reloads_.pop_front();
  const size_t recent = reloads_.size();
  auto delay = limits_.steps[std::min(recent, limits_.steps.size() - 1)];
  // With the defaults and reloads at 0, 3 and 14 s, a loss at 15 s waits 45 s, not 10.
  if (recent >= limits_.per_window) {
    // The new reload comes a whole window after the one `per_window` reloads back.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(reloads_[recent - limits_.per_window] + limits_.window - now);
    delay = std::max(delay, wait);
  }
  reloads_.push_back(now + delay);
  return delay;
}

}  // namespace shell
