/*
 * Keeps the minimum, the pending size request and the fixed size, and turns them into hints; a
 * separate function tests whether enough of a frame overlaps one monitor to be grabbed.
 */
#include "shell/window_sizing.h"

#include <algorithm>

namespace shell {

void WindowSizing::set_size(Size size) {
  requested_ = size;
  if (fixed_) fixed_ = size;  // a fixed window takes the new size and stays fixed at it
}

void WindowSizing::set_resizable(bool resizable, Size current) {
  if (resizable) {
    fixed_.reset();
  } else if (!fixed_) {
    // A pending request wins over the present size: with 1024x768 asked for and 800x600 on screen,
    // the window is fixed at 1024x768.
    fixed_ = requested_.value_or(current);
  }
}

void WindowSizing::size_changed(Size now) {
  if (requested_ == now) requested_.reset();
}

SizeHints WindowSizing::hints() const {
  if (fixed_) return {fixed_, fixed_};
  return {min_, std::nullopt};
}

bool on_some_monitor(const Rect& frame, std::span<const Rect> monitors) {
  const int need_w = std::min(kGrip, std::max(1, frame.width)), need_h = std::min(kGrip, std::max(1, frame.height));
  return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
    // Long arithmetic keeps a far-off edge from overflowing int; a negative result means a gap.
    const long overlap_w = std::min<long>(long(frame.x) + frame.width, long(m.x) + m.width) - std::max(frame.x, m.x);
    const long overlap_h = std::min<long>(long(frame.y) + frame.height, long(m.y) + m.height) - std::max(frame.y, m.y);
    return overlap_w >= need_w && overlap_h >= need_h;
  });
}

}  // namespace shell
