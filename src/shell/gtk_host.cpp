/*
 * Carries module calls to the GTK window and the web view. Actions are posted to the main loop as
 * closures, which look up the window or view when they run rather than when they are asked for.
 * Questions about the window are instead answered at once from its current state, on the calling
 * thread.
 */
#include "shell/gtk_host.h"

#include <cstdio>
#include <cstdlib>

#include "base/runtime.h"
#include "shell/app_state.h"
#include "shell/view.h"

namespace shell {
namespace {

class GtkHost final : public Host {
 public:
  bool emit(std::string_view event, const nlohmann::json& payload) override {
    // Bytes that are not valid UTF-8 become U+FFFD here; the default handler would throw out of
    // emit.
    return emit_text(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  // Dumped directly from the ordered value, because a pass through plain json would sort the keys.
  bool emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) override {
    return emit_text(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }

  // True means only that the event was queued: the closure still drops it when there is no view by
  // then. The name is copied into the closure, since the caller's string_view may be dead when it
  // runs.
  bool emit_text(std::string_view event, std::string payload_text) {
    if (!app_state().app.load()) return false;
    rt::post_main([event = std::string(event), text = std::move(payload_text)] {
      WebKitWebView* view = app_state().view;
      if (!view) return;
      GVariantDict args;
      g_variant_dict_init(&args, nullptr);
      // Name and payload travel as function arguments, not pasted into the script, so quotes in
      // them need no escaping. The page receives the payload as JSON text.
      g_variant_dict_insert(&args, "name", "s", event.c_str());
      g_variant_dict_insert(&args, "payload", "s", text.c_str());
      webkit_web_view_call_async_javascript_function(
          view, "const b = window.__SHELL_INTERNALS__; if (b && b.__emit) b.__emit(name, payload);", -1,
          g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    return true;
  }

  void focus_main() override {
    rt::post_main([] {
      if (GtkWindow* w = app_state().window.load()) {
        view::show_window(w);
        gtk_window_deiconify(w);
        gtk_window_present(w);
      }
    });
  }

  void hide_main() override {
    rt::post_main([] {
      if (GtkWindow* w = app_state().window.load()) view::hide_window(w);
    });
  }

  void exit(int code) override {
    rt::post_main([code] {
      app_state().exit_code = code;
      // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output
      // is written out first.
      std::fflush(nullptr);
      std::_Exit(code);
    });
  }

  bool has_main_window() override { return app_state().window.load() != nullptr; }

  std::optional<bool> main_window_visible() override {
    GtkWindow* w = app_state().window.load();
    if (!w) return std::nullopt;
    return gtk_widget_is_visible(GTK_WIDGET(w)) != FALSE;
  }

  std::optional<bool> main_window_minimised() override {
    GtkWindow* w = app_state().window.load();
    // A window that is not yet realised has no GdkWindow, so it gives nullopt just as a missing
    // window does.
    GdkWindow* gdk = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    if (!gdk) return std::nullopt;
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }

  void set_fullscreen(bool enter) override {
    rt::post_main([enter] { view::set_fullscreen(app_state().window.load(), enter); });
  }

  void set_dark_theme(bool dark) override {
    rt::post_main([dark] { view::set_dark_theme(dark); });
  }

  void tune_view(const ViewTuning& tuning) override {
    rt::post_main([tuning] { view::tune(app_state().view, tuning); });
  }
};

}  // namespace

Host& gtk_host() {
  static GtkHost host;
  return host;
}

}  // namespace shell
