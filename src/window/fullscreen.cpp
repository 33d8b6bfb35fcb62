#include "window/fullscreen.h"

#include "window/main_window.h"

namespace fullscreen {

std::optional<std::string> window_set_fullscreen(bool enter) {
  return main_window::ask("no window", [enter](shell::Host& host) { host.set_fullscreen(enter); });
}

}  // namespace fullscreen
