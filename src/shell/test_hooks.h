#pragma once
// Test builds only: the page messages tests register, the origins handed to the page, and the marks
// that benchmarks read. In other builds these do nothing.
#include <webkit2/webkit2.h>

namespace shell {

#ifdef QUORVANE_TEST_HOOKS
// Connects the page messages that tests registered (see host/host.h).
void attach_test_messages(WebKitUserContentManager* content);
// Before the first load: developer extras, the service origins and the frame-painted mark.
void prepare_view_for_tests(WebKitSettings* settings, WebKitUserContentManager* content);
// Once the window is shown: the control channel and the load and first-idle marks.
void start_test_hooks(WebKitWebView* view);
#else
inline void attach_test_messages(WebKitUserContentManager*) {}
inline void prepare_view_for_tests(WebKitSettings*, WebKitUserContentManager*) {}
inline void start_test_hooks(WebKitWebView*) {}
#endif

}  // namespace shell
