#pragma once
// The desktop's colour scheme, read from the settings portal (org.freedesktop.portal.Settings, key
// "color-scheme" of "org.freedesktop.appearance") and watched for changes, so the page can resolve its
// "system" theme. The window's own dark preference cannot serve: the page sets it itself.
//
// The page sees:
//   window_color_scheme (command, no arguments) -> {scheme}
//   "quorvane://color-scheme" (event)           -> {scheme}, each time the desktop's scheme changes
// where scheme is "dark", "light" or "default" (no preference). Without a portal the scheme is
// "default": no light preference.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace color_scheme {

enum class Scheme { none, dark, light };

inline constexpr std::string_view kEvent = "quorvane://color-scheme";

// The portal's value: 1 prefers dark, 2 prefers light, anything else no preference.
Scheme from_portal(std::uint32_t value);
// The record the page receives: {"scheme": "dark" | "light" | "default"}.
nlohmann::json to_json(Scheme scheme);

// The scheme known now ("none" until the portal has answered, and without a portal).
Scheme current();

// Starts reading and watching the portal on the session bus, without waiting for it; a change is sent
// to the page as kEvent. Call once, on the main thread.
void watch();

}  // namespace color_scheme
