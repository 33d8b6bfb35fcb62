#include "shell/window_sizing.h"

namespace shell {

void WindowSizing::set_size(Size size) {
  requested_ = size;
  if (fixed_) fixed_ = size;  // a fixed window takes the new size and stays fixed at it
}

void WindowSizing::set_resizable(bool resizable, Size current) {
  if (resizable) {
    fixed_.reset();
  } else if (!fixed_) {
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

}  // namespace shell
