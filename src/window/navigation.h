#pragma once
// The navigation guard of the main web view: only the embedded client's own addresses load; a secure
// web address within the opener's scope goes to the user's browser instead; everything else is
// refused. New windows are never created.
#include <string>
#include <string_view>

#include "url/url.h"

namespace navigation {

// The addresses the web view may show: shell://localhost (any port, path, query, fragment), the
// http(s) form on the pseudo-host shell.localhost, and exactly "about:blank".
bool is_app_url(const url::Url& u);

enum class Decision { allow, open_in_browser, refuse };
// What to do with a navigation to `uri`: app URLs load, https URLs the opener may open go to the
// browser, everything else (unparsable text included) is refused.
Decision decide(std::string_view uri);

// Opens `uri` with the desktop's default handler, detached and without waiting; errors are dropped.
void open_in_browser(const std::string& uri);

// The page script that hands "_blank" and Ctrl/Shift-clicked links to the opener's open_url command.
extern const char* const kClickScript;

// The guard of one navigation: true when the view may load `uri`; an https address within the
// opener's scope is handed to the browser and refused.
bool guard_navigation(const std::string& uri);

// Registers the guard with the shell: the navigation and new-window policy (no new windows) and the
// click script. Call before the main window exists.
void guard();

}  // namespace navigation
