#pragma once
// The one guard of every C callback (GLib, GTK, WebKit, GDBus, libcurl): C code cannot unwind, so an
// exception that reached it would end the program. The callback's body runs inside the guard; a
// failure is logged under the caller's target and the callback returns its fallback instead.
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/log.h"

namespace base {

namespace detail {
inline void log_callback_failure(std::string_view target) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      QLOG_ERROR(target, std::string("a callback failed: ") + e.what());
    } catch (...) {
      QLOG_ERROR(target, "a callback failed");
    }
  } catch (...) {
    // Even the message could not be made: nothing more to do.
  }
}
}  // namespace detail

// Runs `body`; when it throws, logs and returns `fallback` (a value C code expects, such as FALSE).
template <class R, class F>
R guard(std::string_view target, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    detail::log_callback_failure(target);
    return fallback;
  }
}

// Runs `body`, which returns nothing; a throw is logged and goes no further.
template <class F>
  requires std::is_void_v<std::invoke_result_t<F>>
void guard(std::string_view target, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    detail::log_callback_failure(target);
  }
}

}  // namespace base
