#pragma once
// Faults a sound installation never meets (a thread that cannot start, an HTTP client that cannot be
// built, a missing window icon) stop the program with a short message instead of being error values.
#include <string_view>

namespace base {
[[noreturn]] void fatal(std::string_view message);
}
