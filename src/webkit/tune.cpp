/*
 * Hands the fixed tuning to the host once a main window exists.
 */
#include "webkit/tune.h"

namespace webkit {

void tune() {
  shell::Host* host = shell::host();
  if (host && host->has_main_window()) host->tune_view(kTuning);
}

}  // namespace webkit
