#pragma once
// The compiled-in application configuration: the main window, the service origins and the
// content-security policy of the embedded web client. Nothing here is read at run time.
#include <string>
#include <string_view>

#include "config/identity.h"

namespace config {

// Build settings (the dev preset points them at the fake service on loopback).
inline constexpr std::string_view kServiceOrigin = QUORVANE_SERVICE_ORIGIN;
inline constexpr std::string_view kMediaOrigin = QUORVANE_MEDIA_ORIGIN;
inline constexpr std::string_view kWebSocketOrigin = QUORVANE_WS_ORIGIN;

// The one window.
struct WindowConfig {
  const char* label;
  const char* url;  // content, on the shell's own origin
  const char* title;
  int width, height;
  int min_width, min_height;
  bool centered;
  bool decorations;
  bool dark_theme;
  unsigned char background_rgba[4];
  bool drag_drop;
};
inline constexpr WindowConfig kMainWindow{
    "main", "shell://localhost/index.html", "Quorvane", 1280, 820, 940, 600, true, false, true, {0, 0, 0, 255}, false};

// The shell's own content origin, from which the embedded files are served.
inline constexpr std::string_view kContentOrigin = "shell://localhost";
// The asset scheme's configured scope; $APPLOCALDATA is the per-user local data directory.
inline constexpr std::string_view kAssetScope = "$APPLOCALDATA/offline/*";

// The content-security policy of the embedded web client, as one text.
const std::string& content_security_policy();

}  // namespace config
