#include <gtest/gtest.h>

#include <map>

#include "webkit/prepare.h"

namespace {

struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  bool nvidia;
  webkit::Assignments expected;
};

paths::EnvLookup lookup(const std::map<std::string, std::string>& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

const char* kRegistry = "in.quorvane.desktop/gstreamer-registry.bin";

TEST(WebkitPrepare, WritesTheEngineEnvironmentExactlyWhenItShould) {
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
    EXPECT_EQ(webkit::plan_environment(lookup(c.env), [&] { return c.nvidia; }), c.expected) << c.name;
  }
}

TEST(LocalDataDir, FollowsTheBaseDirectoryRules) {
  EXPECT_EQ(paths::local_data_dir(lookup({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}})),
            std::filesystem::path("/d/in.quorvane.desktop"));
  EXPECT_EQ(paths::local_data_dir(lookup({{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}})),
            std::filesystem::path("/h/.local/share/in.quorvane.desktop"));
  EXPECT_EQ(paths::local_data_dir(lookup({{"HOME", "/h"}})), std::filesystem::path("/h/.local/share/in.quorvane.desktop"));
  EXPECT_EQ(paths::local_data_dir(lookup({})), std::nullopt);
}

}  // namespace
