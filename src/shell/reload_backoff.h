#pragma once
// When to bring the web client back after its web process ended (a renderer or media crash, out of
// memory): soon after the first loss, later after each further one, and never more than a few times
// in any minute, so a page that kills its process at once cannot spin the machine.
#include <chrono>
#include <deque>
#include <vector>

namespace shell {

class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    unsigned per_window = 3;                                 // reloads allowed in any `window`
    std::chrono::milliseconds window{std::chrono::minutes(1)};
    std::vector<std::chrono::milliseconds> steps{std::chrono::milliseconds(0), std::chrono::seconds(2),
                                                 std::chrono::seconds(10)};  // by reloads already in the window
  };

  ReloadBackoff() : ReloadBackoff(Limits{}) {}
  explicit ReloadBackoff(Limits limits);

  // The web process ended at `now`: the delay before reloading. The reload counts as made at
  // now + delay.
  std::chrono::milliseconds next(Clock::time_point now);

 private:
  Limits limits_;
  std::deque<Clock::time_point> reloads_;  // planned or made, oldest first
};

}  // namespace shell
