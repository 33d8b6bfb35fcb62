#include "base/browser.h"

#include <gio/gio.h>

#include <memory>

#include "base/guard.h"
#include "base/runtime.h"

namespace base {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<OpenDone> done(static_cast<OpenDone*>(data));  // released whatever `done` does
  GError* error = nullptr;
  std::optional<std::string> failure;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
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
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched, new OpenDone(std::move(done)));
  });
}

}  // namespace base
