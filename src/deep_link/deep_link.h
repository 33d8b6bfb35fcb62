#pragma once
// "quorvane://" links: item links make the page navigate, the account-connection callbacks are
// reported to the page, the sign-in callback completes a waiting browser sign-in. open_path is the
// one way native code asks the page to navigate.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/url.h"

namespace deep_link {

// The prefix of a link argument of a later launch (compared exactly, case-sensitive).
inline constexpr std::string_view kLinkPrefix = "quorvane://";

// Item identifiers (and notification targets): 1 to 200 ASCII letters, digits, ".", "_" and "-".
bool is_identifier(std::string_view id);

// What a link asks for.
struct Ignore {};
struct OpenPath {
  std::string path;  // "/" + host + "/" + identifier
};
struct SignInCallback {};
struct ConnectCallback {
  std::string provider;  // "spotify" (host "import") or "discord"
  url::Pairs query;      // the link's query pairs, in order
};
using Route = std::variant<Ignore, OpenPath, SignInCallback, ConnectCallback>;
Route route(std::string_view link);

// The path that waits for the page until it says it is ready; after that, paths go out at once.
class DeepLinkState {
 public:
  // Keeps `path` (the latest wins) unless the page is ready; answers the path to send now, if any.
  std::optional<std::string> keep_or_release(std::string path);
  // Marks the page ready and takes the kept path out.
  std::optional<std::string> mark_ready();

 private:
  std::mutex mutex_;
  std::optional<std::string> pending_;
  bool ready_ = false;
};
// The process-wide state.
DeepLinkState& shared_state();

// Routes one link; a link that is not recognised is ignored. Any thread.
void handle(std::string_view link, DeepLinkState& state = shared_state());
// Routes each argument that begins with "quorvane://", in order; other arguments are skipped.
void handle_args(const std::vector<std::string>& args, DeepLinkState& state = shared_state());
// A later launch of the program: its link arguments are routed once each, in order, then the main
// window is shown, un-minimised and focused (also without links).
void handle_second_launch(const std::vector<std::string>& args);
// The links among the first launch's arguments: every argument that parses as a URL of the scheme
// "quorvane", in order.
std::vector<std::string> start_links(const std::vector<std::string>& args);

// Asks the page to navigate to `path`: at once when it is ready, else kept for deep_link_ready.
void open_path(std::string path, DeepLinkState& state = shared_state());
// Shows, un-minimises and focuses the main window.
void focus_main();

// The command deep_link_ready: marks the page ready and answers the kept path, or nothing.
std::optional<std::string> deep_link_ready(DeepLinkState& state = shared_state());

// The sign-in callback (quorvane://auth/callback...) is completed by the account session. Its
// handler receives the whole link text on a worker thread of the run time (it may block there) and
// calls focus_main() itself when it delivered an outcome. Until a handler is set, that link does
// nothing.
using AuthCallbackHandler = std::function<void(std::string link)>;
void set_auth_callback_handler(AuthCallbackHandler handler);

}  // namespace deep_link
