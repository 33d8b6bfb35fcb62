#pragma once
// The narrow interface through which module code reaches the window shell, so modules keep their
// decisions testable without a window. This library links neither GTK nor WebKit: the real host
// lives in src/shell (the only place that wires them), tests provide their own hosts, and the hooks
// below are kept here until the shell reads them when it builds the main window.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// The web engine's cache model, as WebKit orders it.
enum class CacheModel { document_viewer, web_browser, document_browser };

// Engine settings of the main web view that the program sets once at start.
struct ViewTuning {
  CacheModel cache_model = CacheModel::web_browser;
  bool page_cache = true;  // the back-forward cache
};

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

  // --- the main window and its web view: requests are carried out on the main thread, in the order
  // they were made; safe from any thread. A host without a window does nothing.

  // Whether the main window exists.
  virtual bool has_main_window() { return false; }
  // Whether the main window is shown, and whether it is minimised. Main thread only; nothing when the
  // question cannot be answered (no window, or not yet on screen).
  virtual std::optional<bool> main_window_visible() { return std::nullopt; }
  virtual std::optional<bool> main_window_minimised() { return std::nullopt; }
  // Fullscreen on or off; entering a window that is already fullscreen changes nothing.
  virtual void set_fullscreen(bool /*enter*/) {}
  // The window's light or dark theme (its frame and the toolkit's own widgets).
  virtual void set_dark_theme(bool /*dark*/) {}
  // Applies engine settings to the main web view.
  virtual void tune_view(const ViewTuning& /*tuning*/) {}
};

// The process-wide host; set once by the application before the event loop starts. Both are safe
// from any thread.
Host* host();
void set_host(Host* h);

// --- hooks that modules register before the main window is created (call from `run`) ----------

// Decides every navigation of the main web view: true lets it load. A new-window request never opens
// a window; its target is still handed to the policy (which may open it elsewhere). Main thread.
using NavigationPolicy = std::function<bool(const std::string& uri)>;
void set_navigation_policy(NavigationPolicy policy);

// A script injected into the main frame of the main web view at document start, in the order added.
void add_page_script(std::string source);

// Called on the main thread when the main window is asked to close (the window manager's close or
// the page's); the window itself is never destroyed.
void set_close_handler(std::function<void()> handler);

#ifdef QUORVANE_TEST_HOOKS
// Test builds only: `handler` runs on the main thread when the page posts to
// window.webkit.messageHandlers.<name>.
void add_test_message(std::string name, std::function<void()> handler);
#endif

// --- what the shell reads back when it builds the main window ----------------------------------

struct Hooks {
  NavigationPolicy navigation_policy;
  std::vector<std::string> page_scripts;
  std::function<void()> close_handler;
#ifdef QUORVANE_TEST_HOOKS
  std::vector<std::pair<std::string, std::function<void()>>> test_messages;
#endif
};
// Everything registered so far; the shell keeps references into it for the life of the process, so
// nothing may be registered once the main window exists.
Hooks& hooks();

}  // namespace shell
