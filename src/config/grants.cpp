/*
 * Decides which plug-in commands the page may call and which URL patterns the opener accepts.
 * Command names sit in one constant array per plug-in, and a table ties each array to its
 * plug-in's name; plugin_grants hands out that table and is_granted searches it, so both work from
 * the same data. The opener's patterns are separate: they are put together on the first request
 * and kept from then on.
 */
#include "config/grants.h"

#include <array>

#include "config/app_config.h"

namespace config {
namespace {

using sv = std::string_view;

// Entries are compared whole and case-sensitively with the command part of the wire name. There
// are no wildcards, so a command missing from its plug-in's array is refused.
constexpr sv kApp[] = {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                       "supports_multiple_windows", "version", "shell_version"};
constexpr sv kDeepLink[] = {"get_current"};
constexpr sv kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr sv kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr sv kMenu[] = {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                        "set_checked", "set_enabled", "set_icon", "set_text", "text"};
constexpr sv kNotification[] = {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
                                "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
                                "permission_state", "register_action_types", "register_listener",
                                "remove_active", "remove_listener", "request_permission", "show"};
constexpr sv kOpener[] = {"open_url"};
constexpr sv kOs[] = {"platform", "version"};
constexpr sv kPath[] = {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                        "resolve_directory"};
constexpr sv kProcess[] = {"restart"};
constexpr sv kResources[] = {"close"};
constexpr sv kTray[] = {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
// Being granted and being registered are separate questions: for "updater" and "check", is_granted
// answers true while is_unregistered_plugin is true as well.
constexpr sv kUpdater[] = {"check", "download", "download_and_install", "install"};
constexpr sv kWebview[] = {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"};
constexpr sv kWindow[] = {
    // the window's default set
    "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
    "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
    "scale_factor", "scene_identifier", "theme", "title",
    // the window actions of the title bar and the mini player
    "center", "close", "hide", "maximize", "minimize", "set_always_on_top", "set_focus", "set_fullscreen",
    "set_min_size", "set_position", "set_resizable", "set_size", "show", "start_dragging", "toggle_maximize",
    "unmaximize"};

// Give each plug-in a single row, because is_granted stops at the first row with a matching name
// and would never look at a second. The rows only point at the arrays above, which live as long as
// the program. Their sizes add up to the 134 stated in the header, so adding or removing a command
// changes that figure too.
constexpr PluginGrant kGrants[] = {
    {"app", kApp},           {"deep-link", kDeepLink}, {"event", kEvent},       {"image", kImage},
    {"menu", kMenu},         {"notification", kNotification}, {"opener", kOpener}, {"os", kOs},
    {"path", kPath},         {"process", kProcess},    {"resources", kResources}, {"tray", kTray},
    {"updater", kUpdater},   {"webview", kWebview},    {"window", kWindow},
};

}  // namespace

std::span<const PluginGrant> plugin_grants() { return kGrants; }

// "plugin:window|set_size" is asked as "window" and "set_size" and finds its entry; "menu" with
// "set_size" is refused, since a command counts only under its own plug-in. An unknown plug-in
// falls through to false.
bool is_granted(std::string_view plugin, std::string_view command) {
  for (const auto& g : kGrants) {
    if (g.plugin != plugin) continue;
    for (auto c : g.commands) {
      if (c == command) return true;
    }
    return false;
  }
  return false;
}

bool is_unregistered_plugin(std::string_view plugin) { return plugin == "updater"; }

// The list is built once, even when several threads make the first call together, and the returned
// reference stays valid afterwards. In a test build that first call also settles the service
// origin.
const std::vector<std::string>& opener_scope() {
  static const std::vector<std::string> scope = [] {
    // Whole patterns as written, so that the executable holds each one as a text of its own.
    static constexpr const char* kPatterns[] = {
        "https://" QUORVANE_SERVICE_HOST "/*", "https://accounts.spotify.com/*", "https://discord.com/*",
        "https://accounts.google.com/*",       "https://github.com/*",           "https://play.google.com/*",
        "https://discord.gg/*",                "https://www.instagram.com/*"};
    std::vector<std::string> s(std::begin(kPatterns), std::end(kPatterns));
#ifdef QUORVANE_TEST_HOOKS
    // Test builds talk to a fake service on loopback over plain http: its origin as configured is in
    // scope too, so that the account connections can open its stand-in consent pages.
    if (std::string own = service_origin() + "/*"; own != s.front()) s.push_back(own);
#endif
    // Eight patterns normally. A test build adds a ninth only when its configured origin differs
    // from the service host's pattern at the front, so the same pattern is not listed twice.
    return s;
  }();
  return scope;
}

}  // namespace config
