#pragma once
// The web process's memory watch as the engine takes it (see config::kWebMemory); header-only, so the
// benchmarks' bare window gives its web process the same. The caller frees the settings.
#include <webkit2/webkit2.h>

#include "config/app_config.h"

namespace shell {

inline WebKitMemoryPressureSettings* web_memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, config::kWebMemory.limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, config::kWebMemory.conservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings, config::kWebMemory.strict);
  webkit_memory_pressure_settings_set_poll_interval(settings, config::kWebMemory.poll_seconds);
  return settings;
}

}  // namespace shell
