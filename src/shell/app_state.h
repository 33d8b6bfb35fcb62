#pragma once
// What the application keeps for the life of the process: the main window, its web view and the
// callbacks the program gave before the event loop started. Main thread only.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/app.h"

namespace shell {

struct AppState {
  std::vector<ViewHook> view_hooks;
  SecondLaunchHandler second_launch;
  SetUp set_up;
  std::vector<std::string> start_args;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool started = false;
  int exit_code = 0;
};
AppState& app_state();

}  // namespace shell
