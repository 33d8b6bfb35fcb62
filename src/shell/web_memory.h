#pragma once
// The web process's memory watch as the engine takes it (see config::kWebMemory); header-only, so the
// benchmarks' bare window gives its web process the same. The caller frees the settings.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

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

// The watch a benchmark asks for by name, so that it can weigh other settings than kWebMemory's:
//   "default"  null: the engine's own watch;
//   "pressed"  the web process stays past the strict threshold, so the engine lets go of everything it
//              can every few seconds: what is measured then is the memory the page holds, without the
//              garbage and caches the engine has not let go of yet;
//   "1024/0.3/0.4/10" and the like: the four settings of kWebMemory in its order.
// Anything else gives kWebMemory's.
inline WebKitMemoryPressureSettings* web_memory_pressure_settings(const std::string& choice) {
  if (choice == "default") return nullptr;
  if (choice == "pressed") {
    WebKitMemoryPressureSettings* settings = web_memory_pressure_settings();
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.05);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.1);
    webkit_memory_pressure_settings_set_poll_interval(settings, 5);
    return settings;
  }
  unsigned limit = 0;
  double conservative = 0, strict = 0, poll = 0;
  if (std::sscanf(choice.c_str(), "%u/%lf/%lf/%lf", &limit, &conservative, &strict, &poll) == 4) {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limit);
    // The conservative threshold stays below the strict one at every step, whatever the defaults.
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.01);
    webkit_memory_pressure_settings_set_strict_threshold(settings, strict);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, conservative);
    webkit_memory_pressure_settings_set_poll_interval(settings, poll);
    return settings;
  }
  return web_memory_pressure_settings();
}

}  // namespace shell
