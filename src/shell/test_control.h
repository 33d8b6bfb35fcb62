#pragma once
// Test builds only: a control channel for end-to-end tests. When QUORVANE_TEST_CONTROL names a path,
// the app listens on that Unix socket; each line received is a JavaScript expression evaluated in the
// main web view (a promise is awaited), answered with one line of JSON:
// {"ok":true,"value":...} or {"ok":false,"error":"..."}.
#include <webkit2/webkit2.h>

namespace shell {
#ifdef QUORVANE_TEST_HOOKS
void start_test_control(WebKitWebView* view);
#endif
}  // namespace shell
