#include "shell/main_window.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/paths.h"
#include "config/app_config.h"
#include "host/host.h"
#include "icon/icon.h"
#include "shell/app_state.h"
#include "shell/renderer.h"
#include "shell/schemes.h"
#include "shell/test_hooks.h"
#include "shell/view.h"
#include "shell/web_memory.h"
#include "shell/web_process.h"

namespace shell {
namespace {

// Wires what the modules registered (navigation policy, page scripts, close handling) to the view.
void attach_module_hooks(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content) {
  auto& h = hooks();
  view::guard_navigation(view, h.navigation_policy);
  view::limit_context_menu(view);
  for (const auto& source : h.page_scripts) view::add_script(content, source);
  view::on_close(window, h.close_handler);
  attach_test_messages(content);
}

// Composited with GL only on a GPU (see shell/renderer.h).
shell::Compositing logged_compositing() {
  const auto choice = shell::choose_compositing();
  if (!choice.overridden)
    QLOG_INFO("shell", "GL renderer: " + choice.renderer.value_or("none") +
                           (choice.compositing == shell::Compositing::never ? "; the web view does not composite"
                                                                           : "; the web view composites"));
  return choice.compositing;
}

// The web process's memory watch. Past the conservative threshold the engine empties its caches and
// collects the page's garbage; past the strict one it does so at once and also drops compiled code.
// Left to itself it takes the machine's memory (at most 3 GB) as the limit, so a long session kept
// the garbage and cached resources of every screen visited up to about 1 GB before any of it went.
// A test build run with QUORVANE_TEST_ENGINE_MEMORY takes the watch it names instead (see
// web_memory_pressure_settings(choice)), so that a benchmark can weigh other settings.
WebKitMemoryPressureSettings* web_memory_pressure() {
#ifdef QUORVANE_TEST_HOOKS
  if (const char* choice = g_getenv("QUORVANE_TEST_ENGINE_MEMORY")) return web_memory_pressure_settings(choice);
#endif
  return web_memory_pressure_settings();
}

WebKitWebContext* make_context() {
  auto data = paths::local_data_dir(config::kIdentifier);
  auto cache = paths::cache_dir(config::kIdentifier);
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data ? (*data / "webview").c_str() : nullptr,
      "base-cache-directory", cache ? (*cache / "webview").c_str() : nullptr, nullptr);
  WebKitMemoryPressureSettings* pressure = web_memory_pressure();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  if (pressure) webkit_memory_pressure_settings_free(pressure);
  register_schemes_in(context);
  return context;
}

}  // namespace

void create_main_window(GtkApplication* app) {
  const auto& c = config::kMainWindow;
  gtk_window_set_default_icon(default_window_icon());
  GtkWidget* window = gtk_application_window_new(app);
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, c.title);
  gtk_window_set_default_size(w, c.width, c.height);
  view::apply_size_hints(w, view::main_sizing());
  if (c.centered) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(w, c.decorations);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", c.dark_theme ? TRUE : FALSE, nullptr);
  // Classic scrollbars in the page. The engine shows every scroller's overlay scrollbar whenever the window
  // becomes active and fades it out a few seconds later, repainting each scroller at every step of the
  // fade, hidden scrollbar or not: a window restored from minimised spent about a third of a core for
  // seconds on the main panel and the library list alone (and so did every scroll). A classic scrollbar
  // is drawn once.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);

  // Opaque black behind the page while it loads.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitWebContext* context = make_context();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The page's own player starts on media keys, the tray and the desktop's player controls, none of which is a
  // click in the page: sound may start without one. Without this policy the engine keeps an audio context made
  // outside a click suspended, and every element routed into it refuses to play.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(context);
  g_object_unref(content);
  const GdkRGBA black{c.background_rgba[0] / 255.0, c.background_rgba[1] / 255.0, c.background_rgba[2] / 255.0,
                      c.background_rgba[3] / 255.0};
  webkit_web_view_set_background_color(view, &black);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, logged_compositing() == shell::Compositing::never
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  prepare_view_for_tests(settings, content);

  app_state().window.store(w);
  app_state().view = view;
  watch_web_process(view);
  for (auto& hook : app_state().view_hooks) hook(view, content);
  attach_module_hooks(w, view, content);

  // Undecorated, the window's own edges resize it.
  gtk_container_add(GTK_CONTAINER(window), c.decorations ? GTK_WIDGET(view) : view::with_resize_edges(w, GTK_WIDGET(view)));
  view::follow_outside_unmap(w, GTK_WIDGET(view));
  webkit_web_view_load_uri(view, c.url);
  gtk_widget_show_all(window);
  start_test_hooks(view);
}


}  // namespace shell
