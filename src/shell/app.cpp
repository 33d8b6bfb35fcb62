#include "shell/app.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>

#include "assets/serve.h"
#include "base/guard.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/runtime.h"
#include "config/app_config.h"
#include "host/host.h"
#include "host/scheme.h"
#include "icon/icon.h"
#include "shell/bench_marks.h"
#include "shell/file_stream.h"
#include "shell/renderer.h"
#include "shell/test_control.h"
#include "shell/view.h"
#include "shell/web_process.h"

namespace shell {
namespace {

struct State {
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
State& state() {
  static State s;
  return s;
}

// --- custom schemes ---------------------------------------------------------------------------

// A scheme request belongs to the main thread: it is answered and released there only. Workers
// reach it through the responder, which hands the answer over with rt::complete_on_main.
rt::MainRef<WebKitURISchemeRequest> hold(WebKitURISchemeRequest* request) {
  return {WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), [](WebKitURISchemeRequest* r) { g_object_unref(r); }};
}

void finish(WebKitURISchemeRequest* request, SchemeResponse r) {
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = r.file ? file_range_stream_new(r.file) : g_memory_input_stream_new_from_bytes(bytes);
  const auto length = r.file ? static_cast<gint64>(r.file->length) : static_cast<gint64>(r.body.size());
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  if (!r.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A request whose handler went away without answering fails as a network error in the page.
void finish_unanswered(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request was not answered");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

Responder make_responder(WebKitURISchemeRequest* request) {
  return rt::complete_on_main(hold(request), finish, finish_unanswered);
}

SchemeRequest read_head(WebKitURISchemeRequest* request) {
  SchemeRequest r;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) r.headers.emplace_back(name, value);
  }
  return r;
}

// Hands a complete request to its scheme's handler. The handler is the scheme's code, called from a
// C callback: a fault there answers the request with a server error instead of crossing into WebKit.
void dispatch(SchemeEntry* entry, SchemeRequest request, Responder respond) {
  const bool handled = base::guard("shell", false, [&] {
    entry->handler(std::move(request), respond);
    return true;
  });
  if (!handled) respond(SchemeResponse{.status = 500, .content_type = "text/plain", .headers = {}, .body = "internal error"});
}

// A request with a body (an upload from a File or Blob) is read asynchronously, chunk by chunk, before
// its handler runs, so a large or slow body never holds the main loop. At most the scheme's limit is
// kept: past it reading stops and the handler gets the request marked as too large.
constexpr gsize kBodyChunk = 256 * 1024;

struct BodyRead {
  SchemeEntry* entry;
  SchemeRequest request;
  Responder respond;
  GInputStream* source;
  ~BodyRead() {
    g_input_stream_close(source, nullptr, nullptr);
    g_object_unref(source);
  }
};

void read_body_chunk(std::unique_ptr<BodyRead> read);

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes) {
    QLOG_WARN("shell", std::string("a request body could not be read: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return;  // the last copy of the responder goes: the request fails as unanswered
  }
  gsize size = 0;
  const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  base::guard("shell", [&] {
    auto& body = read->request.body;
    if (size == 0) {
      dispatch(read->entry, std::move(read->request), std::move(read->respond));
    } else if (size > read->entry->options.max_body - body.size()) {
      // Nothing more is read or kept; the handler refuses the request.
      body = std::string();
      read->request.body_too_large = true;
      dispatch(read->entry, std::move(read->request), std::move(read->respond));
    } else {
      body.append(chunk, size);
      read_body_chunk(std::move(read));
    }
  });
  g_bytes_unref(bytes);
}

void read_body_chunk(std::unique_ptr<BodyRead> read) {
  GInputStream* source = read->source;
  g_input_stream_read_bytes_async(source, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, read.release());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<SchemeEntry*>(data);
  // Nothing crosses into WebKit; a responder made before a fault answers as unanswered.
  base::guard("shell", [&] {
    Responder respond = make_responder(request);
    SchemeRequest head = read_head(request);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) {
      dispatch(entry, std::move(head), std::move(respond));
      return;
    }
    read_body_chunk(std::unique_ptr<BodyRead>(new BodyRead{entry, std::move(head), std::move(respond), body}));
  });
}

// The embedded web client on shell://localhost; each file is decompressed off the main thread.
void serve_embedded(SchemeRequest request, Responder respond) {
  rt::spawn([request = std::move(request), respond = std::move(respond)] {
    auto r = assets::serve(assets::embedded(), request.uri, config::kContentOrigin, config::content_security_policy());
    SchemeResponse out;
    out.status = r.status;
    out.content_type = r.content_type;
    out.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kContentOrigin));
    if (r.content_security_policy) out.headers.emplace_back("Content-Security-Policy", *r.content_security_policy);
    out.body = std::move(r.body);
    respond(std::move(out));
  });
}

// --- the host ---------------------------------------------------------------------------------

class GtkHost final : public Host {
 public:
  bool emit(std::string_view event, const nlohmann::json& payload) override {
    return emit_text(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  bool emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) override {
    return emit_text(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }

  bool emit_text(std::string_view event, std::string payload_text) {
    if (!state().app) return false;
    rt::post_main([event = std::string(event), text = std::move(payload_text)] {
      WebKitWebView* view = state().view;
      if (!view) return;
      GVariantDict args;
      g_variant_dict_init(&args, nullptr);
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
      if (GtkWindow* w = state().window) {
        gtk_widget_show(GTK_WIDGET(w));
        gtk_window_deiconify(w);
        gtk_window_present(w);
      }
    });
  }

  void hide_main() override {
    rt::post_main([] {
      if (GtkWindow* w = state().window) gtk_widget_hide(GTK_WIDGET(w));
    });
  }

  void exit(int code) override {
    rt::post_main([code] {
      state().exit_code = code;
      std::fflush(nullptr);
      std::_Exit(code);
    });
  }

  bool has_main_window() override { return state().window != nullptr; }

  std::optional<bool> main_window_visible() override {
    if (!state().window) return std::nullopt;
    return gtk_widget_is_visible(GTK_WIDGET(state().window)) != FALSE;
  }

  std::optional<bool> main_window_minimised() override {
    GdkWindow* gdk = state().window ? gtk_widget_get_window(GTK_WIDGET(state().window)) : nullptr;
    if (!gdk) return std::nullopt;
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }

  void set_fullscreen(bool enter) override {
    rt::post_main([enter] { view::set_fullscreen(state().window, enter); });
  }

  void set_dark_theme(bool dark) override {
    rt::post_main([dark] { view::set_dark_theme(dark); });
  }

  void tune_view(const ViewTuning& tuning) override {
    rt::post_main([tuning] { view::tune(state().view, tuning); });
  }
};

#ifdef QUORVANE_TEST_HOOKS
void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  base::guard("shell", [&] { (*static_cast<std::function<void()>*>(data))(); });
}
#endif

// Wires what the modules registered (navigation policy, page scripts, close handling) to the view.
void attach_module_hooks(GtkWindow* window, WebKitWebView* view, WebKitUserContentManager* content) {
  auto& h = hooks();
  view::guard_navigation(view, h.navigation_policy);
  for (const auto& source : h.page_scripts) view::add_script(content, source);
  view::on_close(window, h.close_handler);
#ifdef QUORVANE_TEST_HOOKS
  for (auto& [name, handler] : h.test_messages) {
    g_signal_connect(content, ("script-message-received::" + name).c_str(), G_CALLBACK(on_test_message), &handler);
    webkit_user_content_manager_register_script_message_handler(content, name.c_str());
  }
#endif
}

#ifdef QUORVANE_TEST_HOOKS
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
#endif

// --- the main window --------------------------------------------------------------------------

// Composited with GL only on a GPU (see shell/renderer.h).
shell::Compositing choose_compositing() {
  const char* chosen = g_getenv("QUORVANE_COMPOSITING");
  const std::string override_value = chosen ? chosen : "";
  if (override_value == "always" || override_value == "never") return shell::compositing_for(override_value, std::nullopt);
  const auto renderer = shell::probe_gl_renderer();
  const auto choice = shell::compositing_for("", renderer);
  QLOG_INFO("shell", "GL renderer: " + renderer.value_or("none") +
                         (choice == shell::Compositing::never ? "; the web view does not composite" : "; the web view composites"));
  return choice;
}

WebKitWebContext* make_context() {
  auto data = paths::local_data_dir();
  auto cache = paths::cache_dir();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data ? (*data / "webview").c_str() : nullptr,
      "base-cache-directory", cache ? (*cache / "webview").c_str() : nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (auto& entry : registered_schemes()) {
    webkit_web_context_register_uri_scheme(context, entry.name.c_str(), on_scheme_request, &entry, nullptr);
    if (entry.options.secure) webkit_security_manager_register_uri_scheme_as_secure(security, entry.name.c_str());
    if (entry.options.cors_enabled) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, entry.name.c_str());
    if (entry.options.local) webkit_security_manager_register_uri_scheme_as_local(security, entry.name.c_str());
  }
  return context;
}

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
  webkit_settings_set_hardware_acceleration_policy(settings, choose_compositing() == shell::Compositing::never
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
#ifdef QUORVANE_TEST_HOOKS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  hand_origins_to_page(content);
  mark_frame_paint_for_benchmarks(content);
#endif

  state().window = w;
  state().view = view;
  watch_web_process(view);
  for (auto& hook : state().view_hooks) hook(view, content);
  attach_module_hooks(w, view, content);

  // Undecorated, the window's own edges resize it.
  gtk_container_add(GTK_CONTAINER(window), c.decorations ? GTK_WIDGET(view) : view::with_resize_edges(w, GTK_WIDGET(view)));
  webkit_web_view_load_uri(view, c.url);
  gtk_widget_show_all(window);
#ifdef QUORVANE_TEST_HOOKS
  start_test_control(view);
  report_load_for_benchmarks(view);
  mark_first_idle_for_benchmarks();
#endif
}


gint on_command_line(GApplication* app, GApplicationCommandLine* cmdline, gpointer) {
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> args;
  for (gint i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);

  auto& s = state();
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

}  // namespace

void add_view_hook(ViewHook hook) { state().view_hooks.push_back(std::move(hook)); }
void set_second_launch_handler(SecondLaunchHandler handler) { state().second_launch = std::move(handler); }
const std::vector<std::string>& start_arguments() { return state().start_args; }
GtkWindow* main_window() { return state().window; }
WebKitWebView* main_web_view() { return state().view; }
GtkApplication* application() { return state().app; }

int run_application(int argc, char** argv, AppOptions options) {
  auto& s = state();
  s.set_up = std::move(options.set_up);
  static GtkHost gtk_host;
  set_host(&gtk_host);
  register_scheme("shell", serve_embedded, SchemeOptions{.secure = true, .cors_enabled = true, .local = false});

  // The schemes are registered when the view is created; the list must not move after that.
  registered_schemes().shrink_to_fit();
  s.app = gtk_application_new(config::kIdentifier, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(s.app, "command-line", G_CALLBACK(on_command_line), nullptr);
  // Registering on the session bus decides whether this process is the running instance or hands
  // its command line over to it; an application that cannot be built ends the program here.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(s.app), nullptr, &error)) {
    std::fprintf(stderr, "error while running Quorvane: %s\n", error ? error->message : "unknown error");
    g_clear_error(&error);
    return 1;
  }
  int status = g_application_run(G_APPLICATION(s.app), argc, argv);
  g_object_unref(s.app);
  return status;
}

}  // namespace shell
