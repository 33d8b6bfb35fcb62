/*
 * Checks the decisions made before the web engine starts: which environment variables to set,
 * where the media plug-in is found and where local data goes. The planning functions read
 * variables through a lookup function and return their assignments, so the cases run on plain maps
 * and leave the real environment alone. Only the plug-in search touches the disk, in a temporary
 * folder of its own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

#include "config/identity.h"
#include "webkit/prepare.h"

namespace {

struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  bool nvidia;
  webkit::Assignments expected;
};

// The map is copied into the returned function, so a temporary one may be passed in. A missing
// name gives nullopt and an empty value gives an empty string, a difference several cases depend
// on.
paths::EnvLookup lookup(const std::map<std::string, std::string>& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

const char* kRegistry = "in.quorvane.desktop/gstreamer-registry.bin";

TEST(WebkitPrepare, WritesTheEngineEnvironmentExactlyWhenItShould) {
  // An empty expected list means that nothing is to be written. The registry path is planned only
  // when APPIMAGE is present, even if empty, and GST_REGISTRY is not; with neither cache variable
  // nor HOME there is no folder to put it in, so it is left out.
  const std::vector<Case> cases = {
      {"nothing set, no driver", {{"HOME", "/home/u"}}, false, {}},
      {"driver present", {{"HOME", "/home/u"}}, true, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
      {"user's 0 stays", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, true, {}},
      {"empty value counts as present", {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}}, true, {}},
      {"appimage uses XDG_CACHE_HOME",
       {{"APPIMAGE", "/a.AppImage"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/home/u"}},
       false,
       {{"GST_REGISTRY", std::string("/c/") + kRegistry}}},
      {"empty APPIMAGE still counts", {{"APPIMAGE", ""}, {"HOME", "/home/u"}}, false,
       {{"GST_REGISTRY", std::string("/home/u/.cache/") + kRegistry}}},
      {"empty XDG_CACHE_HOME falls back to HOME",
       {{"APPIMAGE", "x"}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
       false,
       {{"GST_REGISTRY", std::string("/h/.cache/") + kRegistry}}},
      {"relative XDG_CACHE_HOME is used unchanged", {{"APPIMAGE", "x"}, {"XDG_CACHE_HOME", "rel"}}, false,
       {{"GST_REGISTRY", std::string("rel/") + kRegistry}}},
      {"no cache folder at all", {{"APPIMAGE", "x"}}, false, {}},
      {"user's GST_REGISTRY is never replaced", {{"APPIMAGE", "x"}, {"GST_REGISTRY", "/mine"}, {"HOME", "/h"}}, false,
       {}},
      {"not an AppImage", {{"XDG_CACHE_HOME", "/c"}}, false, {}},
      {"both at once", {{"APPIMAGE", "x"}, {"HOME", "/h"}}, true,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"GST_REGISTRY", std::string("/h/.cache/") + kRegistry}}},
  };
  for (const auto& c : cases) {
    // The driver check is passed as a function, so the result does not depend on the machine's
    // graphics card.
    EXPECT_EQ(webkit::plan_environment(lookup(c.env), [&] { return c.nvidia; }), c.expected) << c.name;
  }
}

// The plug-in folder goes in front of the user's path with a colon, and asset is added after the
// user's protocols with a comma. Only a whole list item counts as already there: "assets" becomes
// "assets,asset", while "rtsp,asset" needs no assignment.
TEST(WebkitPrepare, MediaSourceKeepsWhatTheUserSet) {
  const std::filesystem::path dir = "/opt/q/lib/quorvane-desktop/gstreamer-1.0";
  struct MediaCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> plugin_dir;
    webkit::Assignments expected;
  } cases[] = {
      {"nothing set", {}, dir, {{"GST_PLUGIN_PATH", dir.string()}, {"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset"}}},
      {"user's plug-in path comes after ours",
       {{"GST_PLUGIN_PATH", "/mine"}, {"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "http,rtsp"}},
       dir,
       {{"GST_PLUGIN_PATH", dir.string() + ":/mine"}, {"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "http,rtsp,asset"}}},
      {"asset already allowed", {{"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "rtsp,asset"}}, dir,
       {{"GST_PLUGIN_PATH", dir.string()}}},
      {"a longer name is another protocol", {{"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "assets"}}, dir,
       {{"GST_PLUGIN_PATH", dir.string()}, {"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "assets,asset"}}},
      {"no plug-in found", {{"GST_PLUGIN_PATH", "/mine"}}, std::nullopt, {{"WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(webkit::plan_media_source(lookup(c.env), c.plugin_dir), c.expected) << c.name;
}

TEST(WebkitPrepare, MediaPluginIsFoundBesideTheExecutableOnly) {
  namespace fs = std::filesystem;
  // The process number keeps parallel runs apart, and the folder is cleared first in case an
  // earlier process with the same number left one behind.
  const fs::path root = fs::temp_directory_path() / ("prepare-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib/quorvane-desktop/gstreamer-1.0");
  fs::create_directories(root / "bin/gstreamer-1.0");
  const fs::path exe = root / "bin/quorvane-desktop";
  EXPECT_EQ(webkit::find_media_plugin_dir(exe), std::nullopt) << "no plug-in file";
  // The unnamed stream closes at the end of the statement, so the file exists before the next
  // search. The umask must withhold write permission from others, or the search would skip the
  // file.
  std::ofstream(root / "bin/gstreamer-1.0" / webkit::kMediaPluginFile) << "x";
  EXPECT_EQ(webkit::find_media_plugin_dir(exe), root / "bin/gstreamer-1.0");
  std::ofstream(root / "lib/quorvane-desktop/gstreamer-1.0" / webkit::kMediaPluginFile) << "x";
  EXPECT_EQ(webkit::find_media_plugin_dir(exe), root / "lib/quorvane-desktop/gstreamer-1.0") << "installed first";
  fs::permissions(root / "lib/quorvane-desktop/gstreamer-1.0", fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(webkit::find_media_plugin_dir(exe), root / "bin/gstreamer-1.0") << "a folder anyone may write to is skipped";
  // The installed folder is still writable by others from the step above, so rejecting this file
  // leaves no candidate.
  fs::permissions(root / "bin/gstreamer-1.0" / webkit::kMediaPluginFile, fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(webkit::find_media_plugin_dir(exe), std::nullopt) << "so is a plug-in anyone may write to";
  EXPECT_EQ(webkit::find_media_plugin_dir("quorvane-desktop"), std::nullopt) << "never relative to the working directory";
  fs::remove_all(root);
}

// A relative XDG_DATA_HOME is ignored in favour of HOME, unlike the relative XDG_CACHE_HOME above,
// which is used as it stands. With neither variable set there is no folder, and callers get
// nullopt.
TEST(LocalDataDir, FollowsTheBaseDirectoryRules) {
  EXPECT_EQ(paths::local_data_dir(config::kIdentifier, lookup({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}})),
            std::filesystem::path("/d/in.quorvane.desktop"));
  EXPECT_EQ(paths::local_data_dir(config::kIdentifier, lookup({{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}})),
            std::filesystem::path("/h/.local/share/in.quorvane.desktop"));
  EXPECT_EQ(paths::local_data_dir(config::kIdentifier, lookup({{"HOME", "/h"}})), std::filesystem::path("/h/.local/share/in.quorvane.desktop"));
  EXPECT_EQ(paths::local_data_dir(config::kIdentifier, lookup({})), std::nullopt);
}

}  // namespace
