#include "window/lifecycle.h"

#include <nlohmann/json.hpp>

#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/runtime.h"
#include "host/host.h"

namespace lifecycle {
namespace {

void quit_after_delay() {
  std::this_thread::sleep_for(kQuitGrace);
  app_quit();
}

}  // namespace

void app_quit() {
  if (shell::Host* h = shell::host()) h->exit(0);
}

void quit() {
  shell::Host* h = shell::host();
  if (!h) return;
  h->hide_main();
  if (!h->emit("quorvane://before-quit", nullptr)) {
    app_quit();
    return;
  }
  try {
    std::thread(quit_after_delay).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the main loop keeps the time instead.
    QLOG_WARN("quorvane_desktop_lib", "delayed exit runs on the main loop");
    rt::after_main(kQuitGrace, app_quit);
  }
}

void on_close_request() {
  // The window stays alive with its web view; playback and page state go on.
  if (shell::Host* h = shell::host()) h->hide_main();
}

}  // namespace lifecycle
