#pragma once
// The host that carries module requests to the main window and its web view (see host/host.h).
#include "host/host.h"

namespace shell {

// The one host of the application; it reads the window and view from the application's state.
Host& gtk_host();

}  // namespace shell
