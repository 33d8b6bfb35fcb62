#pragma once
// The shell's requests on real toolkit objects: what the host carries out for the modules on the main
// window and its web view. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "host/host.h"
#include "shell/window_sizing.h"

namespace shell::view {

// Fullscreen on or off; entering a window that is already fullscreen changes nothing. Until the window
// manager has carried out a request, the window counts as being in the state asked for.
void set_fullscreen(GtkWindow* window, bool enter);
bool is_fullscreen(GtkWindow* window);

// The application-wide dark preference: the program has one window, so it is that window's theme.
void set_dark_theme(bool dark);
bool dark_theme();

void tune(WebKitWebView* view, const ViewTuning& tuning);

// Hiding and showing the main window. GTK forgets a window's place when it is hidden and places it anew
// when it is shown again (centred, for the main window): `hide_window` keeps the place, and `show_window`
// puts a hidden window back there, unless that place now lies off every monitor (one was unplugged
// meanwhile), where the window is placed anew instead.
void hide_window(GtkWindow* window);
void show_window(GtkWindow* window);

// A close request calls `handler` and leaves the window alive (hidden or not is the handler's call).
void on_close(GtkWindow* window, std::function<void()> handler);

// When something outside the program (the window manager, a pager) unmaps the window while the program
// has not hidden it, the engine would go on counting the page as shown and painting it: the web view is
// unmapped with it, so the page sees itself hidden (its sound plays on), and mapped again with the window,
// with the keyboard focus it had.
void follow_outside_unmap(GtkWindow* window, GtkWidget* view);

// Every navigation and new-window request of `view` goes through `policy`; no new window is created.
void guard_navigation(WebKitWebView* view, NavigationPolicy policy);

// The engine's own context menu: none outside editable text; in editable text only Cut, Copy, Paste,
// Select All and the spelling entries (where spell checking is on). A menu of the page's own is not
// the engine's and is not touched.
void limit_context_menu(WebKitWebView* view);
// Leaves only those editing entries in `menu`, with a separator only between two of them.
void keep_editing_entries(WebKitContextMenu* menu);

// Injects `source` into the main frame at document start.
void add_script(WebKitUserContentManager* content, const std::string& source);

// The main window's sizing rules (minimum, fixed size); applied with `apply_size_hints`.
WindowSizing& main_sizing();
void apply_size_hints(GtkWindow* window, const WindowSizing& sizing);

// The undecorated window's edges: a few pixels at each edge and corner show the resize cursor and start
// the window manager's resize drag. Returns the widget to put in the window in place of `content`.
GtkWidget* with_resize_edges(GtkWindow* window, GtkWidget* content);
// Shows or hides the edges by the window's state (not while fixed, maximised or fullscreen).
void update_resize_edges(GtkWindow* window);

}  // namespace shell::view
