// The web process's memory watch a benchmark names, for the app and its reference window alike.
#include <gtest/gtest.h>

#include <string>

#include "config/app_config.h"
#include "shell/web_memory.h"

namespace {

TEST(WebMemory, NamedWatchGivesItsSettings) {
  const auto& app = config::kWebMemory;
  struct Case {
    std::string choice;
    bool engine_own;  // null: the engine's own watch
    unsigned limit_mb;
    double conservative, strict, poll_seconds;
  } cases[] = {
      {"default", true, 0, 0, 0, 0},
      {"pressed", false, app.limit_mb, 0.05, 0.1, 5},
      // Both thresholds above the engine's defaults, and both below them: each order of setting
      // them must end with the pair asked for.
      {"1024/0.4/0.55/10", false, 1024, 0.4, 0.55, 10},
      {"2048/0.2/0.3/5", false, 2048, 0.2, 0.3, 5},
      {"512/0.7/0.9/2.5", false, 512, 0.7, 0.9, 2.5},
      // Not a watch it knows: the program's own.
      {"", false, app.limit_mb, app.conservative, app.strict, app.poll_seconds},
      {"1024/0.3", false, app.limit_mb, app.conservative, app.strict, app.poll_seconds},
      {"fast", false, app.limit_mb, app.conservative, app.strict, app.poll_seconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("choice \"" + c.choice + "\"");
    WebKitMemoryPressureSettings* settings = shell::web_memory_pressure_settings(c.choice);
    if (c.engine_own) {
      EXPECT_EQ(settings, nullptr);
      continue;
    }
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(settings), c.limit_mb);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(settings), c.conservative);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(settings), c.strict);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_poll_interval(settings), c.poll_seconds);
    webkit_memory_pressure_settings_free(settings);
  }
}

}  // namespace
