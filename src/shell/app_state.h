#pragma once
// What the application keeps for the life of the process: the main window, its web view and the
// callbacks the program gave before the event loop started. Main thread only, but for the application
// and the window, which the host also reads on other threads (an event sent from a download).
#include <webkit2/webkit2.h>

#include <atomic>
#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

struct AppState {
  std::vector<ViewHook> view_hooks;
  SecondLaunchHandler second_launch;
  SetUp set_up;
  std::vector<std::string> start_args;
  std::atomic<GtkApplication*> app{nullptr};  // none before the application is built and after it ends
  std::atomic<GtkWindow*> window{nullptr};
  WebKitWebView* view = nullptr;
  bool started = false;
  int exit_code = 0;
};
AppState& app_state();

}  // namespace shell
