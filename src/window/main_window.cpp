/*
 * Checks for the main window in one place, so a request runs only with a usable host.
 */
#include "window/main_window.h"

namespace main_window {

std::optional<std::string> ask(std::string_view missing, const std::function<void(shell::Host&)>& request) {
  shell::Host* host = shell::host();
  if (!host || !host->has_main_window()) return std::string(missing);
  request(*host);
  return std::nullopt;
}

}  // namespace main_window
