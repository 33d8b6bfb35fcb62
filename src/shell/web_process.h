#pragma once
// The main view's web process: when it ends on its own (crash, out of memory) the web client is
// loaded again with a bounded back-off. The account session lives in this process and stays.
#include <webkit2/webkit2.h>

namespace shell {

// Connects the recovery to the view (main thread, once).
void watch_web_process(WebKitWebView* view);

}  // namespace shell
