#pragma once
// Bytes from the system's cryptographic random source.
#include <cstddef>

namespace base {

// Fills `out` with `n` random bytes. Without a random source the program cannot go on safely: it stops
// with "random source unavailable".
void random_bytes(unsigned char* out, std::size_t n);

}  // namespace base
