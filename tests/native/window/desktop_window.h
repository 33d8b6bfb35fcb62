#pragma once
// The app's top-level window as the X server and the window manager of the test session see it:
// finding it, its geometry and state, and input as a user gives it (xdotool).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "e2e_support/e2e.h"

namespace desktop_window {

using namespace std::chrono_literals;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

inline void xdo(const std::string& args) { e2e::output_of("xdotool " + args); }

using e2e::mapped;
using e2e::window_of;

inline Geometry geometry(const std::string& window) {
  std::map<std::string, int> values;
  std::string text = e2e::output_of("xdotool getwindowgeometry --shell " + window);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    start = end + 1;
  }
  return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// The window manager's work area of the first desktop (_NET_WORKAREA).
inline Geometry work_area() {
  std::string text = e2e::output_of("xprop -root _NET_WORKAREA");
  Geometry g;
  auto eq = text.find('=');
  if (eq != std::string::npos) std::sscanf(text.c_str() + eq + 1, " %d, %d, %d, %d", &g.x, &g.y, &g.width, &g.height);
  return g;
}

// The window's _NET_WM_STATE as xprop prints it (e.g. "_NET_WM_STATE_ABOVE, _NET_WM_STATE_FOCUSED").
inline std::string wm_state(const std::string& window) {
  return e2e::output_of("xprop -id " + window + " _NET_WM_STATE");
}

// Asks the window manager to maximise the window or to restore it, as a pager or a desktop shell
// does: a _NET_WM_STATE client message to the root window (desktop_window.cpp).
bool request_maximized(const std::string& window, bool on);

// A primary-button drag from (x, y) by (dx, dy), in a few steps as a hand would. `pressed`, when
// given, waits until the press has arrived where it should (e.g. in the page) before the pointer moves.
// `arrived`, when given, tells within a short wait whether the page shows the pointer at the drop place;
// the release waits for it, as a hand lets go only once it sees the drop place marked. On a busy machine
// the toolkit may hand the page all the steps as one move, which starts a page's drag but places it
// nowhere yet: the hand then keeps moving a pixel to and fro until the page shows it there. Returns
// whether the page showed it (true without `arrived`).
inline bool drag(int x, int y, int dx, int dy, const std::function<void()>& pressed = {},
                 const std::function<bool()>& arrived = {}) {
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
  std::this_thread::sleep_for(200ms);
  xdo("mousedown 1");
  if (pressed) pressed();
  std::this_thread::sleep_for(300ms);
  for (int step = 1; step <= 5; ++step) {
    xdo("mousemove " + std::to_string(x + dx * step / 5) + " " + std::to_string(y + dy * step / 5));
    std::this_thread::sleep_for(100ms);
  }
  bool there = true;
  if (arrived) {
    there = arrived();
    for (int nudge = 0; nudge < 20 && !there; ++nudge) {
      xdo("mousemove " + std::to_string(x + dx + (nudge % 2 == 0 ? 1 : 0)) + " " + std::to_string(y + dy));
      there = arrived();
    }
  }
  xdo("mouseup 1");
  std::this_thread::sleep_for(300ms);
  return there;
}

}  // namespace desktop_window
