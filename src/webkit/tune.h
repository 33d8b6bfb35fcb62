#pragma once
// One-time tuning of the main web view's engine: the "document browser" cache model and no
// back-forward page cache (the single-page client never navigates back to a cached page).
#include <webkit2/webkit2.h>

namespace webkit {

// Posts the tuning to the main loop; safe from any thread. A null view does nothing.
void tune(WebKitWebView* view);

}  // namespace webkit
