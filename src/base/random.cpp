/*
 * Loops because getrandom may return fewer bytes than asked; a call interrupted by a signal is
 * simply repeated.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>

#include "base/fatal.h"

namespace base {

void random_bytes(unsigned char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fatal("random source unavailable");
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

}  // namespace base
