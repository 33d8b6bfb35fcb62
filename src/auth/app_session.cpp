/*
 * Creates the one AuthState and connects it to the HTTP client, clock, token store and browser.
 * The instance is never deleted, so the restore task can hold a plain pointer to it. install takes
 * no lock: the first call must finish before several threads use state.
 */
#include "auth/app_session.h"

#include <gio/gio.h>

#include <memory>

#include "auth/token_store.h"
#include "base/browser.h"
#include "base/log.h"
#include "base/runtime.h"
#include "config/app_config.h"

namespace auth {
namespace {
constexpr const char* kAppSessionTarget = "auth";
AuthState* instance = nullptr;
}  // namespace

void install() {
  if (instance) return;
  instance = new AuthState(Deps{
      .origin = config::service_origin(),
      .transport = [](net::Request r) { return net::send_and_wait(std::move(r)); },
      .now_ms = system_now_ms,
      .token_store = [](const std::string& account) { return system_token_store(account); },
      .open_browser = open_in_browser,
  });
}

AuthState& state() {
  if (!instance) install();
  return *instance;
}

void start_session_restore() {
  AuthState* s = &state();
  rt::spawn_long([s] { (void)s->restore_on_start(); });
}

void handle_sign_in_callback(std::string link, std::function<void()> focus_main) {
  if (state().complete_oauth(link) && focus_main) focus_main();
}

bool open_in_browser(const std::string& url) {
  // Turns the launch callback into a bool. The callback keeps its own handle on the channel, so it
  // can still send after the 30 second wait has ended in false.
  rt::Oneshot<bool> launched;
  base::open_in_browser(url, [launched](std::optional<std::string> error) {
    if (error) QLOG_WARN(kAppSessionTarget, "could not open the browser: " + *error);
    launched.send(!error);
  });
  return launched.recv_for(std::chrono::seconds(30)).value_or(false);
}

}  // namespace auth
