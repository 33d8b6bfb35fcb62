/*
 * Listens for the end of a view's web process and schedules a reload after a delay from
 * ReloadBackoff. An end requested by the program is logged without a reload. The recovery state is
 * shared by the whole process, and its pending flag keeps a second reload from being queued while
 * one waits.
 */
#include "shell/web_process.h"

#include <string>

#include "base/guard.h"
#include "base/log.h"
#include "base/runtime.h"
#include "config/app_config.h"
#include "shell/reload_backoff.h"

namespace shell {
namespace {

constexpr const char* kWebProcessTarget = "shell::web_process";

struct Recovery {
  ReloadBackoff backoff;
  bool pending = false;  // one reload at a time
};
Recovery& recovery() {
  static Recovery r;
  return r;
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

// The flag is cleared before loading, so that a process ending during this very load can schedule
// the next reload.
void reload(WebKitWebView* view) {
  recovery().pending = false;
  // The page's own address (a route of the client) comes back; the shell scheme answers every route.
  const gchar* uri = webkit_web_view_get_uri(view);
  webkit_web_view_load_uri(view, uri && *uri ? uri : config::kMainWindow.url);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  base::guard(kWebProcessTarget, [&] {
    std::string why = reason_text(reason);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
      QLOG_INFO(kWebProcessTarget, "the web process " + why);
      return;
    }
    auto& r = recovery();
    if (r.pending) {
      QLOG_WARN(kWebProcessTarget, "the web process " + why + " again before the reload");
      return;
    }
    // The back-off advances only when a reload is scheduled; a further end during the wait returns
    // above and does not lengthen the next delay.
    auto delay = r.backoff.next(ReloadBackoff::Clock::now());
    QLOG_WARN(kWebProcessTarget, "the web process " + why + "; the client reloads in " + std::to_string(delay.count()) + " ms");
    r.pending = true;
    rt::after_main(delay, [view] { reload(view); });
  });
}

}  // namespace

void watch_web_process(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

}  // namespace shell
