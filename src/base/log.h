#pragma once
// Logging facade. Calls name their target (the module path) and a message. Messages go to GLib's
// structured log under the program's log domain, and only when G_MESSAGES_DEBUG names that domain
// (or "all"): by default nothing is written anywhere. A fault can then be diagnosed by starting the
// program with G_MESSAGES_DEBUG=quorvane.
#include <string_view>

namespace qlog {
enum class Level { error, warn, info, debug };

// The program's log domain.
inline constexpr const char* kDomain = "quorvane";

// Whether messages are written at all (G_MESSAGES_DEBUG names the domain or "all").
bool enabled();
void write(Level level, std::string_view target, std::string_view message);
}  // namespace qlog

#define QLOG_ERROR(target, message) ::qlog::write(::qlog::Level::error, (target), (message))
#define QLOG_WARN(target, message) ::qlog::write(::qlog::Level::warn, (target), (message))
#define QLOG_INFO(target, message) ::qlog::write(::qlog::Level::info, (target), (message))
#define QLOG_DEBUG(target, message) ::qlog::write(::qlog::Level::debug, (target), (message))
