#pragma once
// Requests from the page to the main window, carried out through the host on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace main_window {

// Hands `request` to the host when a main window exists and answers at once (nothing: posted; the
// change's own outcome is not reported); `missing` when there is no main window.
std::optional<std::string> ask(std::string_view missing, const std::function<void(shell::Host&)>& request);

}  // namespace main_window
