// The reference for the start-up and memory benchmark: the same built web client in a bare GTK 3 +
// WebKitGTK window, with only what the app gives the web view that weighs on the figures:
//   - the app's window size, undecorated, black behind the page;
//   - its autoplay policy;
//   - its content origin: the built files served over a minimal "shell" scheme of its own
//     (shell://localhost/index.html), so that the page's storage is the app's;
//   - its persistent website data and cache folders, its cache model, no page cache, its memory watch
//     (or the one QUORVANE_TEST_ENGINE_MEMORY names, as in a test build of the app);
//   - a stand-in bridge that answers what the client asks at start (auth_has_session, auth_status,
//     auth_access_token) from a recorded session status, and null to everything else;
//   - the service origins a test build hands to the page, and the benchmark's marks.
// Prints "load-finished <ms>", "frame-painted <ms>" and "main-loop-idle <ms>" as the app does
// (shell/bench_marks.h), and "<name> <ms>" for another name a page posts to the marks' handler.
// Options take parts of that away, to find what each one costs (the playback CPU benchmark's floor):
//   --without=PART[,PART...]  scheme: WEB_DIST/index.html is loaded from file://;
//                             scripts: no bridge, origins, marks nor message handlers;
//                             cache: the engine's own cache model and page cache;
//                             context: the engine's default web context (its data folders, its memory watch);
//                             background: the engine's own background colour;
//                             autoplay: the engine's own autoplay policy (the page's audio context then
//                               waits for a click that never comes: nothing plays);
//                             plain: all of these but autoplay, a plain WebKitGTK window of the app's size
//                               that plays without a click.
//   --compositing=never|always  the view's hardware acceleration policy (otherwise the engine's default);
//   --compositing=app           the app's choice: QUORVANE_COMPOSITING, else by the GL renderer
//                               (shell/renderer.h), so that a long run weighs the same painting as the app's.
//   bare-webview WEB_DIST STATUS_JSON SERVICE_ORIGIN [OPTION...]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/app_config.h"
#include "config/identity.h"
#include "shell/bench_marks.h"
#include "shell/renderer.h"
#include "shell/web_memory.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

fs::path g_root;
json g_status;

const char* content_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".json" || ext == ".webmanifest") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

// shell://localhost/<path>: the file under the built client; a path without a file is the page.
void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  fs::path file = g_root / fs::path(path).relative_path().lexically_normal();
  if (path.find("..") != std::string::npos || !fs::is_regular_file(file)) file = g_root / "index.html";
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, content_type(file));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(config::kContentOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The stand-in bridge's page side: the same object the app injects, over one message handler.
constexpr const char* kBridgeScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.quorvaneBridge;
  const invoke = (command, args) =>
    channel.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : args }))
      .then((reply) => { const answer = JSON.parse(reply); if (answer.ok) return answer.value; throw answer.value; });
  const listen = (event) => invoke('plugin:event|listen', { event }).then(() => () => {});
  const convertFileSrc = (path, protocol) => (protocol || 'asset') + '://localhost/' + encodeURIComponent(path);
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: Object.freeze({ invoke, listen, convertFileSrc, windowLabel: 'main' }),
  });
})();)JS";

json answer(const std::string& command) {
  if (command == "auth_has_session") return g_status.value("signedIn", false);
  if (command == "auth_status") return g_status;
  if (command == "auth_access_token") return g_status.value("accessToken", json());
  return nullptr;
}

gboolean on_bridge(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(value);
  json message = json::parse(text ? text : "", nullptr, false);
  g_free(text);
  const std::string command = message.is_object() ? message.value("command", "") : "";
  const std::string out = json{{"ok", true}, {"value", answer(command)}}.dump();
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), out.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

void mark(const char* name) {
  std::printf("%s %.1f\n", name, g_get_monotonic_time() / 1000.0);
  std::fflush(stdout);
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

fs::path user_dir(const char* variable, const char* fallback) {
  const char* v = g_getenv(variable);
  if (v && g_path_is_absolute(v)) return v;
  return fs::path(g_get_home_dir()) / fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bare-webview WEB_DIST STATUS_JSON SERVICE_ORIGIN [OPTION...]\n");
    return 2;
  }
  g_root = fs::absolute(argv[1]);
  {
    std::ifstream in(argv[2]);
    g_status = json::parse(in, nullptr, false);
    if (!g_status.is_object()) g_status = json{{"signedIn", false}};
  }
  const std::string origin = argv[3];
  std::set<std::string> without;
  std::string compositing;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option.rfind("--without=", 0) == 0) {
      std::istringstream parts(option.substr(10));
      for (std::string part; std::getline(parts, part, ',');) without.insert(part);
    } else if (option == "--compositing=never" || option == "--compositing=always") {
      compositing = option.substr(14);
    } else if (option == "--compositing=app") {
      compositing = shell::choose_compositing().compositing == shell::Compositing::never ? "never" : "always";
    } else {
      std::fprintf(stderr, "bare-webview: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  const auto keeps = [&](const std::string& part) {
    return !without.count(part) && (part == "autoplay" || !without.count("plain"));
  };
  gtk_init(&argc, &argv);

  WebKitWebContext* context = nullptr;
  if (keeps("context")) {
    // The app's website data and cache folders under the same profile.
    const fs::path data = user_dir("XDG_DATA_HOME", ".local/share") / config::kIdentifier / "webview";
    const fs::path cache = user_dir("XDG_CACHE_HOME", ".cache") / config::kIdentifier / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    // The app's watch, or the one a benchmark names for the app too (QUORVANE_TEST_ENGINE_MEMORY).
    const char* choice = g_getenv("QUORVANE_TEST_ENGINE_MEMORY");
    WebKitMemoryPressureSettings* pressure =
        choice ? shell::web_memory_pressure_settings(choice) : shell::web_memory_pressure_settings();
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                              "memory-pressure-settings", pressure, nullptr));
    if (pressure) webkit_memory_pressure_settings_free(pressure);
    g_object_unref(manager);
  } else {
    context = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_context_get_default()));
  }
  if (keeps("cache")) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  if (keeps("scheme")) {
    webkit_web_context_register_uri_scheme(context, "shell", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "shell");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "shell");
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (keeps("scripts")) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorvaneBridge", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::quorvaneBridge", G_CALLBACK(on_bridge), nullptr);
    add_script(content, kBridgeScript);
    const std::string websocket = (origin.rfind("https:", 0) == 0 ? "wss:" : "ws:") + origin.substr(origin.find(':') + 1);
    add_script(content, "window.__QUORVANE_TEST_ORIGINS__ = Object.freeze(" +
                            json{{"service", origin}, {"media", origin}, {"websocket", websocket}}.dump() + ");");
    webkit_user_content_manager_register_script_message_handler(content, bench_marks::kMessageHandler);
    g_signal_connect(content, (std::string("script-message-received::") + bench_marks::kMessageHandler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                       JSCValue* value = webkit_javascript_result_get_js_value(result);
                       // "frame-painted" once; another name a page posts (a benchmark's own page) each time.
                       static bool painted = false;
                       char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
                       const std::string name = text ? text : "frame-painted";
                       g_free(text);
                       if (name == "frame-painted") {
                         if (!painted) mark("frame-painted");
                         painted = true;
                       } else if (!name.empty() && name.find_first_of(" \n") == std::string::npos) {
                         mark(name.c_str());
                       }
                     }),
                     nullptr);
    add_script(content, bench_marks::kFramePaintedScript);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const auto& c = config::kMainWindow;
  gtk_window_set_default_size(GTK_WINDOW(window), c.width, c.height);
  gtk_window_set_decorated(GTK_WINDOW(window), c.decorations);
  // As the app: sound may start without a click (the playback benchmark's reference page plays on its own).
  WebKitWebsitePolicies* policies = keeps("autoplay")
                                        ? webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr)
                                        : webkit_website_policies_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(context);
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (keeps("autoplay")) webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (keeps("background")) {
    const GdkRGBA black{0, 0, 0, 1};
    webkit_web_view_set_background_color(view, &black);
  }
  if (keeps("cache")) webkit_settings_set_enable_page_cache(settings, FALSE);
  if (!compositing.empty()) {
    webkit_settings_set_hardware_acceleration_policy(settings, compositing == "never"
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     static bool printed = false;
                     if (e == WEBKIT_LOAD_FINISHED && !printed) mark("load-finished");
                     if (e == WEBKIT_LOAD_FINISHED) printed = true;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (keeps("scheme")) {
    webkit_web_view_load_uri(view, c.url);
  } else {
    gchar* page = g_filename_to_uri((g_root / "index.html").c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view, page);
    g_free(page);
  }
  gtk_widget_show_all(window);
  g_idle_add(+[](gpointer) -> gboolean {
    mark(bench_marks::kFirstIdle);
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  return 0;
}
