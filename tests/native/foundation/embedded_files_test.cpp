// The files the build carries inside the program: every file of the web client's public folder is
// served as itself, including the ones the desktop window never asks for.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "assets/serve.h"
#include "config/app_config.h"

namespace {

// Reads the file byte for byte as it lies in the source tree. One that cannot be opened gives an
// empty string, so the body comparison then fails unless the served body is empty too.
std::string source_file(const std::string& path) {
  std::ifstream in(std::string(QUORVANE_PUBLIC_DIR) + path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs against the table built into the program, not a made-up one, so a file left out of the
// build or altered on its way in shows up here.
TEST(EmbeddedFiles, PublicFilesAreServedAsThemselves) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/sw.js", "text/javascript"},
      {"/.well-known/org.flathub.VerifiedApps.txt", "text/plain"},
      {"/liked-songs.png", "image/png"},
      {"/artist.png", "image/png"},
      {"/playlist.png", "image/png"},
      {"/no-episodes.png", "image/png"},
      {"/equaliser-animated.gif", "image/gif"},
      {"/forward.svg", "image/svg+xml"},
      {"/next_song.svg", "image/svg+xml"},
      {"/next_song_hover.svg", "image/svg+xml"},
      {"/previous_song.svg", "image/svg+xml"},
      {"/previous_song_hover.svg", "image/svg+xml"},
      {"/marketing/quorvane-icon.png", "image/png"},
      {"/marketing/quorvane-lockup.png", "image/png"},
      {"/marketing/quorvane-stacked.png", "image/png"},
      {"/marketing/quorvane-favicon.png", "image/png"},
      {"/marketing/pwa-192.png", "image/png"},
      {"/marketing/pwa-512.png", "image/png"},
      {"/marketing/pwa-maskable-512.png", "image/png"},
  };
  for (const auto& c : cases) {
    const auto r = assets::serve(assets::embedded(), std::string(config::kContentOrigin) + c.path,
                                 config::kContentOrigin, config::content_security_policy());
    // Status 200 alone proves little, since a path with no file is answered with the entry
    // document under the same status. The type, the absent policy and the bytes below show that
    // the file itself came back.
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_FALSE(r.content_security_policy) << c.path << " was answered with the entry document";
    EXPECT_EQ(r.body, source_file(c.path)) << c.path;
  }
}

}  // namespace
