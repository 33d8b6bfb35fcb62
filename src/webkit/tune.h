#pragma once
// One-time tuning of the main web view's engine: the "document browser" cache model and no
// back-forward page cache (the single-page client never navigates back to a cached page).
#include "host/host.h"

namespace webkit {

inline constexpr shell::ViewTuning kTuning{shell::CacheModel::document_browser, false};

// Posts the tuning of the main web view to the main loop; safe from any thread. Without a main
// window nothing is tuned and nothing is said.
void tune();

}  // namespace webkit
