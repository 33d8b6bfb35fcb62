/*
 * Sorts each navigation into load, hand to the browser or refuse, and catches certain link clicks
 * before they become navigations. guard registers both parts: guard_navigation, which acts on the
 * answer of decide, and a page script for clicks. The script calls the opener's command without
 * passing through decide, so it has a scheme list of its own.
 */
#include "window/navigation.h"

#include "base/browser.h"
#include "base/text.h"

#include <gio/gio.h>

#include <algorithm>

#include "base/log.h"
#include "host/gate.h"
#include "host/host.h"

namespace navigation {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib";

}  // namespace

bool is_app_url(const url::Url& u) {
  std::optional<std::string> host;
  // The parser keeps the case of custom-scheme hosts, so "LOCALHOST" under the shell scheme
  // matches only after this.
  if (u.host) host = base::ascii_lower(*u.host);
  if (host && *host == "shell.localhost") {
    if (u.scheme == "http" || u.scheme == "https") return true;
  } else {
    if (host && u.scheme == "shell" && *host == "localhost") return true;
    if (u.scheme == "http" && host && *host == "localhost") return false;
  }
  // text is the input as given, so "about:blank#x" does not pass.
  return u.scheme == "about" && u.text == "about:blank";
}

Decision decide(std::string_view uri) {
  auto u = url::parse(uri);
  if (!u) return Decision::refuse;
  // Must come before the https test, because the https form of shell.localhost is an app URL too.
  if (is_app_url(*u)) return Decision::allow;
  // The browser gets only what the opener itself would open for the page.
  if (u->scheme == "https" && shell::gate::opener_allows(uri)) return Decision::open_in_browser;
  return Decision::refuse;
}

// A failure is only logged; the caller is not told.
void open_in_browser(const std::string& uri) {
  base::open_in_browser(uri, [](std::optional<std::string> error) {
    if (error) QLOG_WARN(kTarget, "could not open the browser: " + *error);
  });
}

// A plain click on a link without "_blank" is left to the navigation guard. Once the scheme fits,
// the default is cancelled even if the bridge is missing, so the link then does nothing.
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

bool guard_navigation(const std::string& uri) {
  switch (decide(uri)) {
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

void guard() {
  shell::set_navigation_policy(guard_navigation);
  shell::add_page_script(kClickScript);
}

}  // namespace navigation
