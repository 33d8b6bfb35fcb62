#include "shell/view.h"

#include <memory>

namespace shell::view {
namespace {

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return TRUE;  // the window stays alive with its web view; playback and page state go on
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  const auto& policy = *static_cast<NavigationPolicy*>(data);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool allowed = policy(uri ? uri : "");
  // A new-window request never opens a window: the target went through the policy and the view stays.
  if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open() and targets that reach the shell without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  (*static_cast<NavigationPolicy*>(data))(uri ? uri : "");
  return nullptr;
}

template <class T>
void delete_boxed(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

}  // namespace

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void set_fullscreen(GtkWindow* window, bool enter) {
  if (!window) return;
  if (!enter) {
    gtk_window_unfullscreen(window);
  } else if (!is_fullscreen(window)) {
    gtk_window_fullscreen(window);
  }
}

void set_dark_theme(bool dark) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  }
}

bool dark_theme() {
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  }
  return dark;
}

void tune(WebKitWebView* view, const ViewTuning& tuning) {
  if (!view) return;
  if (WebKitWebContext* context = webkit_web_view_get_context(view)) {
    WebKitCacheModel model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
    switch (tuning.cache_model) {
      case CacheModel::document_viewer: model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER; break;
      case CacheModel::web_browser: model = WEBKIT_CACHE_MODEL_WEB_BROWSER; break;
      case CacheModel::document_browser: model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER; break;
    }
    webkit_web_context_set_cache_model(context, model);
  }
  if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
    webkit_settings_set_enable_page_cache(settings, tuning.page_cache);
  }
}

void on_close(GtkWindow* window, std::function<void()> handler) {
  if (!window || !handler) return;
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete_event), new std::function<void()>(std::move(handler)),
                        delete_boxed<std::function<void()>>, GConnectFlags(0));
}

void guard_navigation(WebKitWebView* view, NavigationPolicy policy) {
  if (!view || !policy) return;
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new NavigationPolicy(policy),
                        delete_boxed<NavigationPolicy>, GConnectFlags(0));
  g_signal_connect_data(view, "create", G_CALLBACK(on_create), new NavigationPolicy(std::move(policy)),
                        delete_boxed<NavigationPolicy>, GConnectFlags(0));
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace shell::view
