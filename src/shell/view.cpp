/*
 * Carries out requests on GTK windows and WebKitGTK views: fullscreen, theme, place on screen,
 * navigation, context menu, injected scripts and resize edges. State that must outlast a call
 * mostly hangs on the GTK object itself, as named object data or as a boxed callback owned by its
 * signal connection, and goes away with it. Handlers that run more involved code do so through
 * base::guard, in places with the answer to give on failure. The resize edges need an order:
 * with_resize_edges stores the edge widgets on the window, and update_resize_edges then shows or
 * hides them by the rules in main_sizing, also after each window state event.
 */
#include "shell/view.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "base/guard.h"
#include "config/app_config.h"

namespace shell::view {
namespace {

constexpr const char* kViewTarget = "shell::view";

// `data` is the handler boxed by on_close. Returning TRUE ends the signal before GTK's default
// handling, which would destroy the window, whatever the handler did.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  base::guard(kViewTarget, [&] { (*static_cast<std::function<void()>*>(data))(); });
  return TRUE;  // the window stays alive with its web view; playback and page state go on
}

// TRUE tells WebKit that the decision was taken here, so each path past the first test must call
// use or ignore once. For example, a link that asks for a new window and is allowed by the policy
// still ends in ignore: the policy has seen its address, but nothing opens.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  const auto& policy = *static_cast<NavigationPolicy*>(data);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A request without an address reaches the policy as an empty string, not as null.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A policy that fails refuses the navigation.
  const bool allowed = base::guard(kViewTarget, false, [&] { return policy(uri ? uri : ""); });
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
  // The policy is called for what it does with the address; its answer is dropped, because the
  // null below refuses the new view either way.
  base::guard(kViewTarget, [&] { (*static_cast<NavigationPolicy*>(data))(uri ? uri : ""); });
  return nullptr;
}

// The engine's menu outside text offers Back, Forward, Stop and Reload, and Reload starts the whole
// client again (the music stops): there is none. In editable text the editing entries stay.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  // TRUE means that no menu appears, so it is also the fallback when the code inside fails.
  return base::guard(kViewTarget, TRUE, [&]() -> gboolean {
    if (!hit || !webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    keep_editing_entries(menu);
    // When no entry was kept, the menu is suppressed instead of being shown empty.
    return webkit_context_menu_get_n_items(menu) == 0;
  });
}

// Matches GClosureNotify: GLib calls it when the connection's closure goes away, so a boxed
// callback lives exactly as long as it can still be called. T must be the type that was boxed,
// since the pointer carries no type.
template <class T>
void delete_boxed(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

// The window manager carries out a fullscreen request a moment later. Until the window reports a
// change of its fullscreen state, it counts as being in the state last asked for, so that a question
// right after a request answers what was asked (the page reads it at once, e.g. to know whether Escape
// should leave fullscreen). The wanted state: none, or kWantedOff / kWantedOn.
constexpr const char* kWantedFullscreen = "quorvane-wanted-fullscreen";
constexpr const char* kWatchingFullscreen = "quorvane-watching-fullscreen";
// Missing object data reads back as 0, which stands for "none", so both states must be non-zero.
constexpr int kWantedOff = 1, kWantedOn = 2;

// Drops the wanted state once the real one has changed, after which is_fullscreen reads GDK again.
// Other state changes, such as maximising, leave it in place. FALSE lets the remaining handlers
// see the event.
gboolean on_fullscreen_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) g_object_set_data(G_OBJECT(widget), kWantedFullscreen, nullptr);
  return FALSE;
}

// Must run before the request is sent to GTK, so that the handler is connected when the change is
// reported. The marker on the window keeps repeated requests from connecting the handler again.
void want_fullscreen(GtkWindow* window, bool on) {
  if (!g_object_get_data(G_OBJECT(window), kWatchingFullscreen)) {
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_fullscreen_state), nullptr);
    g_object_set_data(G_OBJECT(window), kWatchingFullscreen, GINT_TO_POINTER(1));
  }
  g_object_set_data(G_OBJECT(window), kWantedFullscreen, GINT_TO_POINTER(on ? kWantedOn : kWantedOff));
}

// Set on the web view while it is unmapped for an outside unmap of its window: kUnmappedFocused when it
// had the window's focus, else kUnmapped.
constexpr const char* kOutsideUnmap = "quorvane-outside-unmap";
constexpr int kUnmapped = 1, kUnmappedFocused = 2;

// Hides the view inside its window and leaves a mark that on_window_map undoes. A window that GTK
// still counts as visible was unmapped from outside, while the program's own hide clears that flag
// first. If the mark is already there, a repeated event must not overwrite it: the view has lost
// the focus by then, and kUnmappedFocused would turn into kUnmapped.
gboolean on_window_unmap(GtkWidget* window, GdkEvent*, gpointer data) {
  base::guard(kViewTarget, [&] {
    auto* view = GTK_WIDGET(data);
    // The program's own hide unmaps the view with the window, and the engine sees that already.
    if (!gtk_widget_get_visible(window) || g_object_get_data(G_OBJECT(view), kOutsideUnmap)) return;
    // Read before the view is hidden, because GTK takes the focus away from a widget that stops
    // being visible.
    const bool focused = gtk_window_get_focus(GTK_WINDOW(window)) == view;
    g_object_set_data(G_OBJECT(view), kOutsideUnmap, GINT_TO_POINTER(focused ? kUnmappedFocused : kUnmapped));
    gtk_widget_set_child_visible(view, FALSE);
  });
  return FALSE;
}

// Acts only on a mark left by on_window_unmap, so an ordinary first show changes nothing here.
gboolean on_window_map(GtkWidget*, GdkEvent*, gpointer data) {
  base::guard(kViewTarget, [&] {
    auto* view = GTK_WIDGET(data);
    const int state = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kOutsideUnmap));
    if (!state) return;
    g_object_set_data(G_OBJECT(view), kOutsideUnmap, nullptr);
    gtk_widget_set_child_visible(view, TRUE);
    // Comes after the view is visible again, since a hidden widget cannot usefully hold the focus.
    if (state == kUnmappedFocused) gtk_widget_grab_focus(view);
  });
  return FALSE;
}

}  // namespace

void follow_outside_unmap(GtkWindow* window, GtkWidget* view) {
  if (!window || !view) return;
  // GDK delivers map and unmap events only to windows that select structure events.
  gtk_widget_add_events(GTK_WIDGET(window), GDK_STRUCTURE_MASK);
  // Connecting through the object ties both handlers to the view's lifetime: they are disconnected
  // when it is finalised, so `data` does not dangle if the window lives longer.
  g_signal_connect_object(window, "unmap-event", G_CALLBACK(on_window_unmap), view, GConnectFlags(0));
  g_signal_connect_object(window, "map-event", G_CALLBACK(on_window_map), view, GConnectFlags(0));
}

// Walks the menu once, collecting what has to go, and removes it afterwards. A separator waits in
// pending_separator until a kept entry follows it. For example, Cut, separator, Reload, separator,
// Copy, separator becomes Cut, separator, Copy: the second separator is dropped because one is
// already waiting, and the last because nothing follows it.
void keep_editing_entries(WebKitContextMenu* menu) {
  static constexpr WebKitContextMenuAction kEditing[] = {
      WEBKIT_CONTEXT_MENU_ACTION_CUT,           WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,         WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
      WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
  };
  std::vector<WebKitContextMenuItem*> drop;
  bool after_entry = false;  // a separator stays only between two kept entries
  WebKitContextMenuItem* pending_separator = nullptr;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (after_entry && !pending_separator) {
        pending_separator = item;
      } else {
        drop.push_back(item);
      }
      continue;
    }
    // Entries that are not stock actions report a custom action, which is not in the list, so they
    // are dropped too.
    const auto action = webkit_context_menu_item_get_stock_action(item);
    if (std::find(std::begin(kEditing), std::end(kEditing), action) == std::end(kEditing)) {
      drop.push_back(item);
      continue;
    }
    after_entry = true;
    pending_separator = nullptr;
  }
  if (pending_separator) drop.push_back(pending_separator);
  // Removal waits until the walk is over, because it changes the list that the loop follows.
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
}

bool is_fullscreen(GtkWindow* window) {
  if (!window) return false;
  // A pending request outranks GDK's state, which still shows the old one until the window manager
  // acts.
  if (const int wanted = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kWantedFullscreen))) return wanted == kWantedOn;
  // Before the window is realised there is no GDK window, and the answer is false.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Leaving is sent every time, but entering only if is_fullscreen says no. As that counts pending
// requests, a second enter right after the first does nothing, while enter right after leave is
// sent even though GDK may still report fullscreen.
void set_fullscreen(GtkWindow* window, bool enter) {
  if (!window) return;
  if (!enter) {
    want_fullscreen(window, false);
    gtk_window_unfullscreen(window);
  } else if (!is_fullscreen(window)) {
    want_fullscreen(window, true);
    gtk_window_fullscreen(window);
  }
}

void set_dark_theme(bool dark) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  }
}

bool dark_theme() {
  // Must be a gboolean, not a bool: g_object_get writes a full gboolean through the pointer. It
  // stays FALSE when there are no default settings.
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  }
  return dark;
}

// The cache model belongs to the web context and so applies to every view that shares it, while
// the page cache switch belongs to the settings object of this view.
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

namespace {

constexpr const char* kKeptPlace = "quorvane-kept-place";

// Gives the monitors' areas in the same logical coordinates that gtk_window_move takes. Without a
// display the list is empty.
std::vector<Rect> monitor_areas(GdkDisplay* display) {
  std::vector<Rect> areas;
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    areas.push_back({r.x, r.y, r.width, r.height});
  }
  return areas;
}

}  // namespace

// The place has to be read before the hide. A window that is already hidden returns early, so a
// second call does not disturb the place kept by the first.
void hide_window(GtkWindow* window) {
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  // A maximised or fullscreen window's place is the screen's, not its own: the toolkit brings the state back.
  if (gtk_widget_get_mapped(GTK_WIDGET(window)) && !(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    auto* frame = new Rect{};
    gtk_window_get_position(window, &frame->x, &frame->y);
    gtk_window_get_size(window, &frame->width, &frame->height);
    // The window owns the Rect from here on, and storing a new one frees the one before it.
    g_object_set_data_full(G_OBJECT(window), kKeptPlace, frame, [](gpointer data) { delete static_cast<Rect*>(data); });
  } else {
    // Clears any older place, so that show_window does not move the window to an outdated one.
    g_object_set_data(G_OBJECT(window), kKeptPlace, nullptr);
  }
  gtk_widget_hide(GTK_WIDGET(window));
}

void show_window(GtkWindow* window) {
  if (!window) return;
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) {
    // Stealing takes the Rect off the window without running its destroy function, so the
    // unique_ptr is its sole owner and each kept place is used at most once.
    std::unique_ptr<Rect> frame(static_cast<Rect*>(g_object_steal_data(G_OBJECT(window), kKeptPlace)));
    // Moved while hidden, the window takes that place when it is mapped.
    if (frame && on_some_monitor(*frame, monitor_areas(gtk_widget_get_display(GTK_WIDGET(window))))) {
      gtk_window_move(window, frame->x, frame->y);
    }
  }
  gtk_widget_show(GTK_WIDGET(window));
}

// Register one handler per window: on_delete_event returns TRUE, which ends the signal, so a
// handler connected later would not be reached.
void on_close(GtkWindow* window, std::function<void()> handler) {
  if (!window || !handler) return;
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete_event), new std::function<void()>(std::move(handler)),
                        delete_boxed<std::function<void()>>, GConnectFlags(0));
}

// Each connection frees its own box, so the policy is boxed twice: copied for the first signal,
// then moved for the second. State held inside the policy by value is therefore not shared between
// the two.
void guard_navigation(WebKitWebView* view, NavigationPolicy policy) {
  if (!view || !policy) return;
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new NavigationPolicy(policy),
                        delete_boxed<NavigationPolicy>, GConnectFlags(0));
  g_signal_connect_data(view, "create", G_CALLBACK(on_create), new NavigationPolicy(std::move(policy)),
                        delete_boxed<NavigationPolicy>, GConnectFlags(0));
}

void limit_context_menu(WebKitWebView* view) {
  if (view) g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  // The two null lists set no limit on addresses, so the script runs on every page loaded in the
  // top frame.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference after the add, so the one from webkit_user_script_new is
  // given up.
  webkit_user_script_unref(script);
}

// --- sizing and resize edges ------------------------------------------------------------------

namespace {

constexpr int kEdge = 5;     // the width of an edge that resizes, logical pixels
constexpr int kCorner = 12;  // the side of a corner square

// One resize strip or corner, placed by its alignment inside the overlay. In an 800 by 600 window
// the north strip covers 800 by 5 pixels, and the north-west corner covers the 12 by 12 pixels at
// its left end, winning there because it is added later.
struct EdgeSpec {
  GdkWindowEdge edge;
  GtkAlign halign, valign;
  int width, height;  // -1: the whole side
  const char* cursor;
};

// Sides first, then the corners above them.
constexpr EdgeSpec kEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
};

constexpr const char* kEdgesKey = "quorvane-resize-edges";

// Runs on realize because a cursor is set on a GDK window, which does not exist when
// with_resize_edges builds the box.
void on_edge_realize(GtkWidget* box, gpointer data) {
  GdkWindow* gdk = gtk_widget_get_window(box);
  if (!gdk) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(box), static_cast<const EdgeSpec*>(data)->cursor);
  gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean on_edge_press(GtkWidget* box, GdkEventButton* event, gpointer data) {
  // A double click also sends GDK_2BUTTON_PRESS, which must not start a second drag.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(box));
  // The window manager takes over the drag from here; it needs the pointer in root coordinates and
  // the time of the press.
  gtk_window_begin_resize_drag(window, static_cast<const EdgeSpec*>(data)->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState*, gpointer) {
  base::guard(kViewTarget, [&] { update_resize_edges(GTK_WINDOW(widget)); });
  return FALSE;
}

}  // namespace

// A single shared object, created on first use. apply_size_hints and update_resize_edges read the
// rules when they are called, so call them again after changing it.
WindowSizing& main_sizing() {
  static WindowSizing sizing(Size{config::kMainWindow.min_width, config::kMainWindow.min_height});
  return sizing;
}

void apply_size_hints(GtkWindow* window, const WindowSizing& sizing) {
  const SizeHints hints = sizing.hints();
  GdkGeometry geometry{};
  // Only fields whose bit is set count. With neither limit the mask stays 0, and the call lifts
  // limits set earlier.
  int mask = 0;
  if (hints.min) {
    geometry.min_width = hints.min->width;
    geometry.min_height = hints.min->height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (hints.max) {
    geometry.max_width = hints.max->width;
    geometry.max_height = hints.max->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(mask));
}

// Call once per window, before update_resize_edges can have an effect. The overlay owns the boxes,
// while the vector stored on the window merely points to them. The overlay itself is not shown
// here; that is left to the caller.
GtkWidget* with_resize_edges(GtkWindow* window, GtkWidget* content) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  auto* boxes = new std::vector<GtkWidget*>;
  for (const auto& edge : kEdges) {
    GtkWidget* box = gtk_event_box_new();
    // The box takes input without drawing a background, so the content beneath stays visible.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_set_halign(box, edge.halign);
    gtk_widget_set_valign(box, edge.valign);
    gtk_widget_set_size_request(box, edge.width, edge.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    // Passing the element's address is sound because kEdges has static storage and outlives the
    // widgets.
    g_signal_connect(box, "realize", G_CALLBACK(on_edge_realize), const_cast<EdgeSpec*>(&edge));
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_edge_press), const_cast<EdgeSpec*>(&edge));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    gtk_widget_show(box);
    boxes->push_back(box);
  }
  g_object_set_data_full(G_OBJECT(window), kEdgesKey, boxes,
                         [](gpointer data) { delete static_cast<std::vector<GtkWidget*>*>(data); });
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  return overlay;
}

void update_resize_edges(GtkWindow* window) {
  auto* boxes = static_cast<std::vector<GtkWidget*>*>(g_object_get_data(G_OBJECT(window), kEdgesKey));
  if (!boxes) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // An unrealised window counts as neither maximised nor fullscreen.
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  const bool active = main_sizing().edges_resize((state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
                                                 (state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  for (GtkWidget* box : *boxes) gtk_widget_set_visible(box, active);
}

}  // namespace shell::view
