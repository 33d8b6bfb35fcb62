#pragma once
// The client's host-name look-up: the system's answer, cached briefly, with the remembered preferred
// address moved first.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/address.h"

namespace net {

// Every address of `host` in the system's order (blocking); nothing when the look-up fails.
using Lookup = std::function<std::optional<std::vector<Address>>(const std::string& host)>;
std::optional<std::vector<Address>> system_lookup(const std::string& host);

// The addresses to try for `host`, preferred address first. Blocking: run it on the blocking pool.
std::optional<std::vector<Address>> resolve(const std::string& host);

#ifdef QUORVANE_TEST_HOOKS
// Replaces the system look-up (tests give a host several loopback addresses).
void set_lookup_for_tests(Lookup lookup);
#endif

}  // namespace net
