#include "shell/test_hooks.h"

#ifdef QUORVANE_TEST_HOOKS
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/guard.h"
#include "config/app_config.h"
#include "host/host.h"
#include "shell/bench_marks.h"
#include "shell/test_control.h"
#include "shell/view.h"

namespace shell {
namespace {

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  base::guard("shell", [&] { (*static_cast<std::function<void()>*>(data))(); });
}

// Benchmarks measure the cold start up to the main document's load-finished: with
// QUORVANE_BENCH_REPORT set, print "load-finished <ms>" (monotonic clock) once.
// Only this handler is disconnected afterwards: the app's own load handlers stay, so the benchmark
// measures the real program.
void report_load_for_benchmarks(WebKitWebView* view) {
  if (!g_getenv("QUORVANE_BENCH_REPORT")) return;
  static gulong handler = 0;
  handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                               if (e != WEBKIT_LOAD_FINISHED) return;
                               std::printf("load-finished %.1f\n", g_get_monotonic_time() / 1000.0);
                               std::fflush(stdout);
                               g_signal_handler_disconnect(v, handler);
                             }),
                             nullptr);
}

// With QUORVANE_BENCH_REPORT set, also print "main-loop-idle <ms>" when the main loop first has
// nothing else to do: added while the window is made, it runs once the set-up step and everything
// that it queued at a higher priority are done.
void mark_first_idle_for_benchmarks() {
  if (!g_getenv("QUORVANE_BENCH_REPORT")) return;
  g_idle_add(+[](gpointer) -> gboolean {
    std::printf("%s %.1f\n", bench_marks::kFirstIdle, g_get_monotonic_time() / 1000.0);
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// With QUORVANE_BENCH_REPORT set, also print "frame-painted <ms>" once the signed-in frame has painted
// at "/home" (the page script of bench_marks.h, which the benchmark's reference program injects too).
// Added before the first load, so the first document has it.
void mark_frame_paint_for_benchmarks(WebKitUserContentManager* content) {
  if (!g_getenv("QUORVANE_BENCH_REPORT")) return;
  g_signal_connect(content, (std::string("script-message-received::") + bench_marks::kMessageHandler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                     static bool printed = false;
                     if (printed) return;
                     printed = true;
                     std::printf("frame-painted %.1f\n", g_get_monotonic_time() / 1000.0);
                     std::fflush(stdout);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, bench_marks::kMessageHandler);
  view::add_script(content, bench_marks::kFramePaintedScript);
}

// The page of a test build takes the service origins this process uses from here, so that they
// follow an origin given in the environment (see config::service_origin).
void hand_origins_to_page(WebKitUserContentManager* content) {
  const nlohmann::json origins{{"service", config::service_origin()},
                               {"media", config::media_origin()},
                               {"websocket", config::websocket_origin()}};
  const std::string source = "window.__QUORVANE_TEST_ORIGINS__ = Object.freeze(" + origins.dump() + ");";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// With QUORVANE_TEST_PAGE_ERRORS set, every document keeps what went wrong in it from its first script
// on: uncaught errors, unhandled promise rejections, console errors and script animations, as texts
// in window.__QUORVANE_PAGE_ERRORS__ (the screen sweep reads and empties it after each screen). A
// script animation (element.animate) is a fault here: the engine keeps every element one ran on, with
// all below it, for as long as the page lives.
void record_page_errors(WebKitUserContentManager* content) {
  if (!g_getenv("QUORVANE_TEST_PAGE_ERRORS")) return;
  const char* source = R"((() => {
    const said = [];
    Object.defineProperty(window, "__QUORVANE_PAGE_ERRORS__", { value: said });
    const text = (v) => {
      if (v instanceof Error) return `${v.name}: ${v.message}`;
      if (typeof v === "string") return v;
      try { return JSON.stringify(v) ?? String(v); } catch { return String(v); }
    };
    addEventListener("error", (e) => said.push(`uncaught ${e.error != null ? text(e.error) : e.message}`));
    addEventListener("unhandledrejection", (e) => said.push(`unhandled rejection ${text(e.reason)}`));
    const animate = Element.prototype.animate;
    if (animate) {
      Element.prototype.animate = function (...args) {
        said.push(`script animation on <${this.localName}>, which the engine keeps for good`);
        return animate.apply(this, args);
      };
    }
    const error = console.error;
    console.error = function (...args) {
      said.push(`console error ${args.map(text).join(" ")}`);
      return error.apply(this, args);
    };
  })();)";
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}
}  // namespace

void attach_test_messages(WebKitUserContentManager* content) {
  for (auto& [name, handler] : hooks().test_messages) {
    g_signal_connect(content, ("script-message-received::" + name).c_str(), G_CALLBACK(on_test_message), &handler);
    webkit_user_content_manager_register_script_message_handler(content, name.c_str());
  }
}

void prepare_view_for_tests(WebKitSettings* settings, WebKitUserContentManager* content) {
  // QUORVANE_TEST_DEVELOPER_EXTRAS=0 leaves the inspector's hooks off, as in a release build, so that a
  // benchmark can weigh what they keep.
  const char* extras = g_getenv("QUORVANE_TEST_DEVELOPER_EXTRAS");
  webkit_settings_set_enable_developer_extras(settings, !(extras && std::string_view(extras) == "0"));
  hand_origins_to_page(content);
  record_page_errors(content);
  mark_frame_paint_for_benchmarks(content);
}

void start_test_hooks(WebKitWebView* view) {
  start_test_control(view);
  report_load_for_benchmarks(view);
  mark_first_idle_for_benchmarks();
}

}  // namespace shell
#endif
