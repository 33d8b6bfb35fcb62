/*
 * Forwards the page's fullscreen wish to the host, or answers with an error text without a window.
 */
#include "window/fullscreen.h"

#include "host/host.h"

namespace fullscreen {

std::optional<std::string> window_set_fullscreen(bool enter) {
  shell::Host* host = shell::host();
  if (!host || !host->has_main_window()) return std::string("no window");
  host->set_fullscreen(enter);
  return std::nullopt;
}

}  // namespace fullscreen
