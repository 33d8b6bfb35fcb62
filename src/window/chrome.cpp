#include "window/chrome.h"

#include "window/main_window.h"

namespace chrome {

std::optional<std::string> apply(bool dark) {
  return main_window::ask("no main window", [dark](shell::Host& host) { host.set_dark_theme(dark); });
}

}  // namespace chrome
