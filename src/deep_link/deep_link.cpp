/*
 * Turns link texts into actions: route classifies a link without side effects, and handle carries
 * out the result by sending the page an event or starting the sign-in handler on a worker.
 * Navigation paths pass through DeepLinkState, which holds the newest one until deep_link_ready is
 * called. The sign-in handler is process-wide and has its own mutex.
 */
#include "deep_link/deep_link.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#include "base/runtime.h"
#include "config/identity.h"
#include "host/host.h"

namespace deep_link {
namespace {

// Each name is both a link host and the first segment of the page's path. Keep the array size
// equal to the number of names: a spare slot would be an empty text and would match a link without
// a host.
constexpr std::array<std::string_view, 7> kItemHosts{"jam", "user", "track", "album", "blend", "artist", "playlist"};

std::mutex& auth_mutex() {
  static std::mutex m;
  return m;
}
AuthCallbackHandler& auth_handler() {
  static AuthCallbackHandler h;
  return h;
}

bool is_item_host(std::string_view host) {
  for (auto h : kItemHosts) {
    if (h == host) return true;
  }
  return false;
}

}  // namespace

// Length is counted in bytes. Slashes, percent signs and question marks are refused, so an
// identifier placed in a path cannot add a segment or a query.
bool is_identifier(std::string_view id) {
  if (id.empty() || id.size() > 200) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

Route route(std::string_view link) {
  auto u = url::parse(link);
  if (!u || u->scheme != config::kDeepLinkScheme) return Ignore{};
  const std::string host = u->host.value_or("");
  auto segments = url::path_segments(*u);
  if (segments.empty()) return Ignore{};
  const std::string& first = segments.front();
  if (is_item_host(host)) {
    if (!is_identifier(first)) return Ignore{};
    return OpenPath{"/" + host + "/" + first};
  }
  if (first != "callback") return Ignore{};
  if (host == "auth") return SignInCallback{};
  if (host == "import" || host == "discord") {
    return ConnectCallback{host == "discord" ? "discord" : "spotify", url::form_pairs(u->query.value_or(""))};
  }
  return Ignore{};
}

// Testing the flag and storing the path under one lock means mark_ready cannot slip in between and
// leave a path behind unsent.
std::optional<std::string> DeepLinkState::keep_or_release(std::string path) {
  std::lock_guard lock(mutex_);
  if (ready_) return path;
  pending_ = std::move(path);
  return std::nullopt;
}

std::optional<std::string> DeepLinkState::mark_ready() {
  std::lock_guard lock(mutex_);
  ready_ = true;
  // The exchange empties the slot, so a repeated call does not deliver the same path again.
  return std::exchange(pending_, std::nullopt);
}

DeepLinkState& shared_state() {
  static DeepLinkState s;
  return s;
}

void focus_main() {
  if (shell::Host* h = shell::host()) h->focus_main();
}

void open_path(std::string path, DeepLinkState& state) {
  // The lock is released before the event goes out.
  if (auto now = state.keep_or_release(std::move(path))) {
    if (shell::Host* h = shell::host()) h->emit("quorvane://navigate", nlohmann::json{{"path", *now}});
  }
}

std::optional<std::string> deep_link_ready(DeepLinkState& state) { return state.mark_ready(); }

void handle(std::string_view link, DeepLinkState& state) {
  Route r = route(link);
  if (auto* open = std::get_if<OpenPath>(&r)) {
    open_path(std::move(open->path), state);
    focus_main();
  } else if (std::holds_alternative<SignInCallback>(r)) {
    // The handler is copied under the lock and started outside it, so set_auth_callback_handler
    // never waits for a running sign-in.
    AuthCallbackHandler handler;
    {
      std::lock_guard lock(auth_mutex());
      handler = auth_handler();
    }
    if (handler) {
      // The task may outlive the caller's text, so it gets its own copy of the link.
      rt::spawn_long([handler = std::move(handler), text = std::string(link)]() mutable { handler(std::move(text)); });
    }
  } else if (auto* cb = std::get_if<ConnectCallback>(&r)) {
    // Pairs in an array keep order and repeated keys: "a=1&a=2" becomes [["a","1"],["a","2"]].
    nlohmann::json query = nlohmann::json::array();
    for (auto& [key, value] : cb->query) query.push_back(nlohmann::json::array({key, value}));
    // Keys in this order: provider, query. Not kept for later: a page that does not listen misses it.
    if (shell::Host* h = shell::host()) {
      h->emit("quorvane://connect-callback", nlohmann::json{{"provider", cb->provider}, {"query", query}});
    }
    focus_main();
  }
}

void handle_args(const std::vector<std::string>& args, DeepLinkState& state) {
  for (const auto& arg : args) {
    if (arg.starts_with(kLinkPrefix)) handle(arg, state);
  }
}

void handle_second_launch(const std::vector<std::string>& args) {
  handle_args(args);
  focus_main();
}

// Only collects the links, unchanged; routing them is left to the caller.
std::vector<std::string> start_links(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    auto u = url::parse(arg);
    if (u && u->scheme == config::kDeepLinkScheme) links.push_back(arg);
  }
  return links;
}

// Setting an empty handler makes the sign-in link do nothing again; a call already started keeps
// its own copy.
void set_auth_callback_handler(AuthCallbackHandler handler) {
  std::lock_guard lock(auth_mutex());
  auth_handler() = std::move(handler);
}

}  // namespace deep_link
