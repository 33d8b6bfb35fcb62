#include "base/log.h"

#include <glib.h>

#include <string>

namespace qlog {
namespace {

// Errors go out as warnings: GLib's error level always aborts, and its critical level aborts under
// G_DEBUG=fatal-criticals, the usual setting when diagnosing, which must not end the program at the
// first runtime error it reports. The journal still tells them apart by their priority.
GLogLevelFlags glib_level(Level level) {
  switch (level) {
    case Level::error:
    case Level::warn: return G_LOG_LEVEL_WARNING;
    case Level::info: return G_LOG_LEVEL_INFO;
    default: return G_LOG_LEVEL_DEBUG;
  }
}

// syslog priorities, for the journal.
const char* priority(Level level) {
  switch (level) {
    case Level::error: return "3";
    case Level::warn: return "4";
    case Level::info: return "6";
    default: return "7";
  }
}

}  // namespace

bool enabled() {
  // GLib's own rule for debug messages: G_MESSAGES_DEBUG holds the domain or "all".
  return !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, kDomain);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled()) return;
  try {
    std::string text;
    text.reserve(target.size() + 2 + message.size());
    text.append(target).append(": ").append(message);
    const std::string module(target);
    const GLogField fields[] = {
        {"GLIB_DOMAIN", kDomain, -1},
        {"PRIORITY", priority(level), -1},
        {"MESSAGE", text.c_str(), -1},
        {"QUORVANE_TARGET", module.c_str(), -1},
    };
    g_log_structured_array(glib_level(level), fields, G_N_ELEMENTS(fields));
  } catch (...) {
    // A message that cannot even be put together is dropped; logging never fails its caller.
  }
}

}  // namespace qlog
