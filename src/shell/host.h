#pragma once
// The narrow interface through which module code reaches the window shell, so modules can be tested
// without a window. The real implementation lives in src/shell/app.cpp; tests provide their own.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Host {
 public:
  virtual ~Host() = default;

  // Sends an event with a JSON payload to every page listener. False when it cannot be sent
  // (no window, or the main loop is gone). Safe from any thread.
  virtual bool emit(std::string_view event, const nlohmann::json& payload) = 0;
  // The same for a payload whose keys must reach the page in their written order.
  virtual bool emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) {
    return emit(event, nlohmann::json::parse(payload.dump()));
  }

  // Shows, un-minimises and focuses the main window, in that order. Safe from any thread.
  virtual void focus_main() = 0;
  // Hides the main window. Safe from any thread.
  virtual void hide_main() = 0;

  // Ends the event loop and the process with `code`.
  virtual void exit(int code) = 0;
};

// The process-wide host; set once by the application before the event loop starts.
Host* host();
void set_host(Host* h);

}  // namespace shell
