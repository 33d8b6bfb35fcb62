#pragma once
// The compiled-in application configuration: the main window, the service origins and the
// content-security policy of the embedded web client. Release builds read nothing here at run time;
// test builds may take the service origin from the environment (see `service_origin`).
#include <string>
#include <string_view>

#include "config/identity.h"

namespace config {

// The service's origins: build settings (the dev preset points them at the fake service on
// loopback). A test build started with QUORVANE_TEST_SERVICE_ORIGIN set to an http or https origin
// uses that origin instead, for the service and its media host, and its ws or wss form for the
// WebSocket host, so that each test can run its fake service on a free port. Settled on first use.
const std::string& service_origin();
const std::string& media_origin();
const std::string& websocket_origin();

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

// The web process's memory watch (the engine's memory pressure settings): a limit in MB, the fractions
// of it at which the engine lets go of caches and garbage (conservative) and at once, with compiled
// code (strict), and how often it looks. Its heaps (anonymous memory) are what it weighs.
//   - Conservative, about 300 MB: once every screen has been visited the page's heaps hold somewhat
//     less than that; what moving between screens adds on top is garbage and cached resources, which
//     the engine would otherwise keep until the threshold. Letting go of them at every look, for as
//     long as the process sits past it, costs no CPU that playback shows, so a long session stays near
//     the threshold instead of climbing towards it from wherever it started.
//   - Strict, about 400 MB: dropping compiled code at every look does cost CPU while playing (the page's
//     scripts are compiled again), so it is only the second line, for a page that really holds more.
//   - The limit is where the engine ends the web process (the window reloads and the song stops), so it
//     stays far past both.
//   - Every 10 s: navigation adds a few MB a minute, so a shorter look would change nothing.
struct WebMemoryConfig {
  unsigned limit_mb;
  double conservative, strict;
  double poll_seconds;
};
inline constexpr WebMemoryConfig kWebMemory{1024, 0.3, 0.4, 10};

// The shell's own content origin, from which the embedded files are served.
inline constexpr std::string_view kContentOrigin = "shell://localhost";
// The asset scheme's configured scope; $APPLOCALDATA is the per-user local data directory.
inline constexpr std::string_view kAssetScope = "$APPLOCALDATA/offline/*";

// The content-security policy of the embedded web client, as one text.
const std::string& content_security_policy();

}  // namespace config
