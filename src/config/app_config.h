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
//   - Conservative, about 300 MB: once every screen has been visited the page's heaps hold about that
//     much; letting go of caches and garbage at every look past it costs no CPU that playback shows.
//   - Strict, about 400 MB: what moving between screens keeps growing past the conservative releases is
//     let go of only with the compiled code. Dropping code costs CPU while the page compiles again, so
//     it is the second line: under constant moving the heaps climb to it every few minutes and fall back
//     to about the conservative threshold, a bounded saw instead of a climb towards 1 GB.
//   - The limit is only the base of both fractions: no kill threshold is set, since ending the web
//     process would reload the window and stop the song.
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
