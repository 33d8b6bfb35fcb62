#include "window/lifecycle.h"

#include <nlohmann/json.hpp>

#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/runtime.h"
#include "shell/host.h"

namespace lifecycle {
namespace {

gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_hide(widget);
  return TRUE;  // the window stays alive with its web view; playback and page state go on
}

void quit_after_delay() {
  std::this_thread::sleep_for(kQuitGrace);
  app_quit();
}

}  // namespace

void app_quit() {
  if (shell::Host* h = shell::host()) h->exit(0);
}

void quit() {
  shell::Host* h = shell::host();
  if (!h) return;
  h->hide_main();
  if (!h->emit("quorvane://before-quit", nullptr)) {
    app_quit();
    return;
  }
  try {
    std::thread(quit_after_delay).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the main loop keeps the time instead.
    QLOG_WARN("quorvane_desktop_lib", "delayed exit runs on the main loop");
    rt::after_main(kQuitGrace, app_quit);
  }
}

void hide_on_close(GtkWindow* window) {
  if (window) g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
}

}  // namespace lifecycle

#ifdef QUORVANE_TEST_HOOKS
namespace lifecycle {
namespace {
void on_test_quit(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { quit(); }
}  // namespace

void install_test_quit(WebKitWebView*, WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-received::quorvaneTestQuit", G_CALLBACK(on_test_quit), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "quorvaneTestQuit");
}
}  // namespace lifecycle
#endif
