#include "base/browser.h"

#include <gio/gio.h>

#include "base/runtime.h"

namespace base {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<OpenDone*>(data);
  GError* error = nullptr;
  std::optional<std::string> failure;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    failure = error ? error->message : "the link could not be opened";
    g_clear_error(&error);
  }
  if (*done) (*done)(std::move(failure));
  delete done;
}

}  // namespace

void open_in_browser(const std::string& url, OpenDone done) {
  rt::post_main([url, done = std::move(done)]() mutable {
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched, new OpenDone(std::move(done)));
  });
}

}  // namespace base
