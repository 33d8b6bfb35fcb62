/*
 * Passes the theme to the host; an empty result means requested, not yet seen to apply.
 */
#include "window/chrome.h"

#include "host/host.h"

namespace chrome {

std::optional<std::string> apply(bool dark) {
  shell::Host* host = shell::host();
  if (!host || !host->has_main_window()) return std::string("no main window");
  host->set_dark_theme(dark);
  return std::nullopt;
}

}  // namespace chrome
