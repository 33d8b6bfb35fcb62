#pragma once
// How the main window may be sized, as the size hints the window manager is given. GTK snaps a window
// that is made not resizable back to its default size; instead "not resizable" fixes the window at the
// size last asked for (minimum = maximum), and resizable again restores the minimum alone.
#include <optional>
#include <span>

namespace shell {

struct Size {
  int width = 0, height = 0;  // logical pixels
  bool operator==(const Size&) const = default;
};

// A window's frame or a monitor's area, in logical pixels of the screen.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Whether a window at `frame` could still be seen and taken hold of on one of `monitors`: a piece of it
// at least kGrip square (the whole window when smaller) lies on one monitor. A place kept from before
// a monitor went away may lie off every one, and is then not used again.
inline constexpr int kGrip = 32;
bool on_some_monitor(const Rect& frame, std::span<const Rect> monitors);

struct SizeHints {
  std::optional<Size> min, max;
  bool operator==(const SizeHints&) const = default;
};

class WindowSizing {
 public:
  explicit WindowSizing(std::optional<Size> min) : min_(min) {}

  // The page's requests. `current` is the window's size now, used when no size was asked for yet.
  void set_min(std::optional<Size> min) { min_ = min; }
  void set_size(Size size);
  void set_resizable(bool resizable, Size current);
  // The window now has this size (the window manager's answer); a size asked for is then done.
  void size_changed(Size now);

  bool resizable() const { return !fixed_; }
  SizeHints hints() const;
  // Whether the window's edges resize it: not while fixed, maximised or fullscreen.
  bool edges_resize(bool maximized, bool fullscreen) const { return !fixed_ && !maximized && !fullscreen; }

 private:
  std::optional<Size> min_;
  std::optional<Size> requested_;  // the last size asked for, until the window has it
  std::optional<Size> fixed_;
};

}  // namespace shell
