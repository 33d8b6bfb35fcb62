#include "shell/app.h"

#include <cstdio>
#include <cstdlib>

#include "base/guard.h"
#include "config/app_config.h"
#include "host/host.h"
#include "host/scheme.h"
#include "shell/app_state.h"
#include "shell/gtk_host.h"
#include "shell/main_window.h"
#include "shell/schemes.h"

namespace shell {

AppState& app_state() {
  static AppState s;
  return s;
}

namespace {

constexpr const char* kAppTarget = "shell::app";

gint handle_command_line(GApplication* app, GApplicationCommandLine* cmdline) {
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> args;
  for (gint i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);

  auto& s = app_state();
  if (!s.started) {
    s.started = true;
    s.start_args = std::move(args);
    create_main_window(GTK_APPLICATION(app));
    if (s.set_up) {
      if (auto error = s.set_up()) {
        std::fprintf(stderr, "Failed to setup app: %s\n", error->c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  } else if (s.second_launch) {
    s.second_launch(args);
  }
  return 0;
}

// The first launch's start and every later launch's links (which any local process can send) run
// here, inside GLib's signal emission: a failure is logged and answers exit status 1 to the launch it
// came from. A first launch that failed leaves no program to run: it ends, as a failed set-up step does.
gint on_command_line(GApplication* app, GApplicationCommandLine* cmdline, gpointer) {
  const bool first = !app_state().started;
  const gint status = base::guard(kAppTarget, 1, [&] { return handle_command_line(app, cmdline); });
  if (status != 0 && first) g_application_quit(app);
  return status;
}

}  // namespace

void add_view_hook(ViewHook hook) { app_state().view_hooks.push_back(std::move(hook)); }
void set_second_launch_handler(SecondLaunchHandler handler) { app_state().second_launch = std::move(handler); }
const std::vector<std::string>& start_arguments() { return app_state().start_args; }
GtkWindow* main_window() { return app_state().window.load(); }
WebKitWebView* main_web_view() { return app_state().view; }
GtkApplication* application() { return app_state().app.load(); }

int run_application(int argc, char** argv, AppOptions options) {
  auto& s = app_state();
  s.set_up = std::move(options.set_up);
  set_host(&gtk_host());
  register_scheme("shell", serve_embedded, SchemeOptions{.secure = true, .cors_enabled = true, .local = false});

  // The schemes are registered when the view is created; the list must not move after that.
  registered_schemes().shrink_to_fit();
  g_autoptr(GtkApplication) app = gtk_application_new(config::kIdentifier, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), nullptr);
  s.app.store(app);
  // Registering on the session bus decides whether this process is the running instance or hands
  // its command line over to it; an application that cannot be built ends the program here.
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    std::fprintf(stderr, "error while running Quorvane: %s\n", error ? error->message : "unknown error");
    s.app.store(nullptr);
    return 1;
  }
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  // Workers that still send events find no application from here on.
  s.app.store(nullptr);
  return status;
}

}  // namespace shell
