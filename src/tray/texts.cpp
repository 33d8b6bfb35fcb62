/*
 * Turns the playing track and the icon's events into what the tray shows and does. view_for takes
 * the label from now_playing_label, cuts it, and prepares separate menu and tooltip texts. The
 * fixed entry table feeds both the menu's construction and the lookup from numeric id to string
 * id, which menu_command can then map to a media command. The functions keep no changing state
 * between calls.
 */
#include "base/text.h"
#include "tray/tray.h"

namespace tray {
namespace {
constexpr std::size_t kMenuChars = 64;
constexpr std::size_t kTooltipChars = 127;
}  // namespace

std::string now_playing_label(const std::optional<Track>& track) {
  if (!track) return "Nothing playing";
  if (track->artist.empty()) return track->title;
  return track->title + " \u2014 " + track->artist;
}

std::string menu_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

NowPlayingView view_for(const std::optional<Track>& track, bool playing) {
  const std::string label = now_playing_label(track);
  NowPlayingView v;
  // Cut first, then doubled: the limit counts visible characters, and no "__" pair is split.
  v.track_label = menu_label(base::first_chars(label, kMenuChars));
  v.toggle_label = playing ? "Pause" : "Play";
  v.toggle_enabled = track.has_value();
  // The tooltip is cut as one text, then split at its line feed.
  const std::string tooltip = base::first_chars(track ? std::string(kTitle) + "\n" + label : std::string(kTitle),
                                                kTooltipChars);
  const auto lf = tooltip.find('\n');
  v.tooltip.title = tooltip.substr(0, lf);
  // The title and line feed take 9 of the 127 characters, leaving 118 for the label. Escaping
  // comes after the cut, which could otherwise leave half an entity.
  v.tooltip.text = lf == std::string::npos ? std::string() : base::escape_markup(tooltip.substr(lf + 1));
  return v;
}

const std::array<MenuEntry, 8>& menu_entries() {
  static const std::array<MenuEntry, 8> entries = {{
      {1, "media:track", "Nothing playing", false},
      {2, "", "", false},
      {3, "media:toggle", "Play", false},
      {4, "media:next", "Next", true},
      {5, "media:previous", "Previous", true},
      {6, "", "", false},
      {7, "window:show", "Open Quorvane", true},
      {8, "app:quit", "Quit Quorvane", true},
  }};
  return entries;
}

std::string_view menu_id(int dbusmenu_id) {
  for (const auto& e : menu_entries()) {
    if (e.dbusmenu_id == dbusmenu_id) return e.id;
  }
  return {};
}

std::optional<MediaCommand> menu_command(std::string_view id) {
  if (id == "media:toggle") return MediaCommand{"toggle"};
  if (id == "media:next") return MediaCommand{"next"};
  if (id == "media:previous") return MediaCommand{"previous"};
  return std::nullopt;
}

std::vector<std::uint8_t> argb32_from_rgba(const std::uint8_t* rgba, int width, int height, int rowstride) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + x * 4;
      // Alpha moves to the front: RGBA 10 20 30 FF becomes FF 10 20 30.
      out.insert(out.end(), {p[3], p[0], p[1], p[2]});
    }
  }
  return out;
}

void handle_icon_event(const IconEvent& event, Window* window) {
  if (event.kind != IconEventKind::click || event.button != Button::left || event.state != ButtonState::up) return;
  if (!window) return;
  // An unknown visibility counts as hidden and an unknown minimised state as not minimised, so the
  // click shows the window when visibility can't be told.
  if (window->is_visible().value_or(false) && !window->is_minimised().value_or(false)) {
    window->hide();
  } else {
    window->show();
  }
}

}  // namespace tray
