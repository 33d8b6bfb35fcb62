/*
 * Opens a URL with the desktop's default handler by running GIO's asynchronous launch on the main
 * thread. open_in_browser() posts the work there, and on_launched() later collects the result and
 * reports it through the caller's callback. The callback travels between the two as a heap object
 * behind GIO's untyped data pointer.
 */
#include "base/browser.h"

#include <gio/gio.h>

#include <memory>

#include "base/guard.h"
#include "base/runtime.h"
#include "base/session_bus.h"

namespace base {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenDone> done(static_cast<OpenDone*>(data));  // released whatever `done` does
  GError* error = nullptr;
  std::optional<std::string> failure;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    // GIO may leave no message, so a fixed text keeps a failure distinct from success, which is
    // reported as nothing.
    failure = error && error->message ? error->message : "the link could not be opened";
    g_clear_error(&error);
  }
  base::guard("quorvane_desktop_lib::browser", [&] {
    if (*done) (*done)(std::move(failure));
  });
}

}  // namespace

void open_in_browser(const std::string& url, OpenDone done) {
  rt::post_main([url, done = std::move(done)]() mutable {
    // The browser gets the desktop's session bus, not the one this process keeps to itself.
    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    // When the address was not rewritten, the context keeps the inherited environment.
    if (auto desktop = session_bus::desktop(); desktop.rewritten) {
      if (desktop.address) {
        g_app_launch_context_setenv(context, session_bus::kVariable, desktop.address->c_str());
      } else {
        g_app_launch_context_unsetenv(context, session_bus::kVariable);
      }
    }
    g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, on_launched, new OpenDone(std::move(done)));
  });
}

}  // namespace base
