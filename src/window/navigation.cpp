#include "window/navigation.h"

#include "base/browser.h"
#include "base/text.h"

#include <gio/gio.h>

#include <algorithm>

#include "base/log.h"

namespace navigation {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib";

// Runs the guard for one target; true when the view may load it.
bool guard_navigation(const char* uri) {
  switch (decide(uri ? uri : "")) {
    case Decision::allow:
      return true;
    case Decision::open_in_browser:
      open_in_browser(uri);
      return false;
    case Decision::refuse:
      return false;
  }
  return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // A new-window request never opens a window: the target goes through the guard and the view stays.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    guard_navigation(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (guard_navigation(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open() and targets that reach the shell without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  guard_navigation(webkit_uri_request_get_uri(request));
  return nullptr;
}

}  // namespace

bool is_app_url(const url::Url& u) {
  std::optional<std::string> host;
  if (u.host) host = base::ascii_lower(*u.host);
  if (host && *host == "shell.localhost") {
    if (u.scheme == "http" || u.scheme == "https") return true;
  } else {
    if (host && u.scheme == "shell" && *host == "localhost") return true;
    if (u.scheme == "http" && host && *host == "localhost") return false;
  }
  return u.scheme == "about" && u.text == "about:blank";
}

Decision decide(std::string_view uri) {
  auto u = url::parse(uri);
  if (!u) return Decision::refuse;
  if (is_app_url(*u)) return Decision::allow;
  if (u->scheme == "https") return Decision::open_in_browser;
  return Decision::refuse;
}

void open_in_browser(const std::string& uri) {
  base::open_in_browser(uri, [](std::optional<std::string> error) {
    if (error) QLOG_WARN(kTarget, "could not open the browser: " + *error);
  });
}

const char* const kClickScript = R"JS((() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Element && node.nodeName === 'A');
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(String(link.href), document.baseURI);
    } catch (_) {
      return;
    }
    if (!schemes.includes(address.protocol)) return;
    event.preventDefault();
    const bridge = window.__SHELL_INTERNALS__;
    if (bridge && typeof bridge.invoke === 'function') {
      Promise.resolve(bridge.invoke('plugin:opener|open_url', { url: address.href })).catch(() => {});
    }
  });
})();)JS";

void guard(WebKitWebView* view, WebKitUserContentManager* content) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  WebKitUserScript* script = webkit_user_script_new(kClickScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace navigation
