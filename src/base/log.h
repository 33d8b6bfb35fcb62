#pragma once
// Logging facade. Calls name their target (the module path) and a message; no logger is installed,
// so nothing is written anywhere. The calls stay so a logger can be plugged in without touching callers.
#include <string_view>

namespace qlog {
enum class Level { error, warn, info, debug };
inline void write(Level, std::string_view /*target*/, std::string_view /*message*/) {}
}  // namespace qlog

#define QLOG_ERROR(target, message) ::qlog::write(::qlog::Level::error, (target), (message))
#define QLOG_WARN(target, message) ::qlog::write(::qlog::Level::warn, (target), (message))
#define QLOG_INFO(target, message) ::qlog::write(::qlog::Level::info, (target), (message))
#define QLOG_DEBUG(target, message) ::qlog::write(::qlog::Level::debug, (target), (message))
