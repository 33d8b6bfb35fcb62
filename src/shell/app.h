#pragma once
// The application shell: the GtkApplication, the main window with its web view, the custom URL
// schemes and the hooks through which modules attach to the view.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// Run once for the main web view after it is created and before it loads anything
// (user scripts, message handlers, navigation policy).
using ViewHook = std::function<void(WebKitWebView* view, WebKitUserContentManager* content)>;
void add_view_hook(ViewHook hook);

// Receives the arguments of a later launch of the program (without the program name), on the main thread.
using SecondLaunchHandler = std::function<void(const std::vector<std::string>& args)>;
void set_second_launch_handler(SecondLaunchHandler handler);

// The set-up step: runs on the main thread once the main window exists. An error text aborts the start
// with "Failed to setup app: " + text.
using SetUp = std::function<std::optional<std::string>()>;

struct AppOptions {
  SetUp set_up;
};

// Builds the application and runs the event loop; returns the exit code.
int run_application(int argc, char** argv, AppOptions options);

// The arguments the program was started with (without the program name).
const std::vector<std::string>& start_arguments();

// The main window and its web view; null before creation.
GtkWindow* main_window();
WebKitWebView* main_web_view();
GtkApplication* application();

}  // namespace shell
