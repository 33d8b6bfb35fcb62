#pragma once
// The tray icon and its menu: a now-playing line, play/pause, next and previous, a way back to the
// main window and quitting. The icon is a StatusNotifierItem on the session bus with its menu over
// com.canonical.dbusmenu; a left click hides the main window or brings it back.
//
// Every function here runs on the main thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/command.h"

namespace tray {

// The tray menu's transport items send the same record as the media controls, without a position.
using MediaCommand = media::MediaCommand;

inline constexpr const char* kId = "quorvane-tray";
inline constexpr const char* kTitle = "Quorvane";

// ---- texts ----

struct Track {
  std::string title;
  std::string artist;
};

// "title — artist", the title alone when the artist is empty, "Nothing playing" without a track.
std::string now_playing_label(const std::optional<Track>& track);

struct Tooltip {
  std::string title;  // the tooltip's first line
  std::string text;   // the rest, escaped for hosts that read it as markup
  bool operator==(const Tooltip&) const = default;
};

// What set_now_playing shows: the texts are ready for the menu (cut, "_" doubled) and the tooltip.
struct NowPlayingView {
  std::string track_label;
  std::string toggle_label;
  bool toggle_enabled = false;
  Tooltip tooltip;
  bool operator==(const NowPlayingView&) const = default;
};
NowPlayingView view_for(const std::optional<Track>& track, bool playing);

// A menu label as dbusmenu shows it: "_" marks an access key there, so each one is doubled.
std::string menu_label(std::string_view text);

// ---- the menu ----

struct MenuEntry {
  int dbusmenu_id;
  std::string_view id;  // empty for a separator
  std::string_view text;
  bool enabled;
};
// The eight entries, top to bottom.
const std::array<MenuEntry, 8>& menu_entries();
// The entry's id for a dbusmenu id; empty when there is none (or it is a separator).
std::string_view menu_id(int dbusmenu_id);

// A chosen menu item: the transport items send their command, "window:show" brings the main window
// back, "app:quit" quits; other ids do nothing.
void handle_menu_event(std::string_view id);
// The command a menu id sends, if any.
std::optional<MediaCommand> menu_command(std::string_view id);

// ---- the icon ----

enum class IconEventKind { click, double_click, enter, move, leave };
enum class Button { left, right, middle };
enum class ButtonState { down, up };
struct IconEvent {
  IconEventKind kind = IconEventKind::click;
  Button button = Button::left;
  ButtonState state = ButtonState::up;
};

// The main window as the icon's click sees it.
class Window {
 public:
  virtual ~Window() = default;
  // Nothing when the question cannot be answered.
  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<bool> is_minimised() = 0;
  virtual void hide() = 0;
  // Shows, un-minimises and focuses it.
  virtual void show() = 0;
};
// The real main window; null when there is none.
Window* main_window();

// A left-button release hides a visible, not minimised window and brings it back otherwise.
void handle_icon_event(const IconEvent& event, Window* window);
// Shows, un-minimises and focuses the main window.
void show_main();

// The icon's pixels as StatusNotifierItem wants them: ARGB32, each pixel in network byte order.
std::vector<std::uint8_t> argb32_from_rgba(const std::uint8_t* rgba, int width, int height, int rowstride);

// ---- the tray ----

// Builds the menu, keeps its two changing items, and puts the icon on the desktop's status area
// (now, or when a status-area host appears). An error only for a menu or icon that cannot be made.
std::optional<std::string> build();
// Shows the playing track (or none) in the tooltip and the menu. Never fails.
void set_now_playing(const std::optional<Track>& track, bool playing);

}  // namespace tray
