#pragma once
// How the main window may be sized, as the size hints the window manager is given. GTK snaps a window
// that is made not resizable back to its default size; instead "not resizable" fixes the window at the
// size last asked for (minimum = maximum), and resizable again restores the minimum alone.
#include <optional>

namespace shell {

struct Size {
  int width = 0, height = 0;  // logical pixels
  bool operator==(const Size&) const = default;
};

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
