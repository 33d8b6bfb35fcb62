/*
 * Prints the message, bounded by its length as string_view needs no terminator, then aborts.
 */
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace base {
void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}
}  // namespace base
