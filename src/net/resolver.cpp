/*
 * Turns a host name into the addresses to try. An answer stored less than 60 seconds ago is
 * reused; otherwise the look-up function runs and its result replaces the stored one. One mutex
 * guards both the map and the replaceable look-up function. The preferred address is applied after
 * the cache, on each successful call, so a change of preference takes effect without a new
 * look-up.
 */
#include "net/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "net/preferred.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;
// Look-ups are reused for a minute, as long as a resolver cache would keep them.
constexpr auto kCacheLifetime = std::chrono::seconds(60);
constexpr size_t kCacheMaxHosts = 64;

struct Cached {
  Clock::time_point at;
  std::vector<Address> addresses;
};

struct Cache {
  std::mutex m;
  std::map<std::string, Cached> hosts;
  Lookup lookup = system_lookup;
};
Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

}  // namespace

std::optional<std::vector<Address>> system_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), "0", &hints, &list) != 0) return std::nullopt;
  std::vector<Address> out;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    Address a;
    if (ai->ai_family == AF_INET) {
      std::memcpy(a.bytes.data(), &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
    } else if (ai->ai_family == AF_INET6) {
      a.v6 = true;
      std::memcpy(a.bytes.data(), &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(a);
  }
  freeaddrinfo(list);
  // A list with neither IPv4 nor IPv6 entries counts as a failure, so no empty answer is cached.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::vector<Address>> resolve(const std::string& host) {
  auto& c = cache();
  std::optional<std::vector<Address>> found;
  Lookup lookup;
  {
    std::lock_guard lock(c.m);
    auto it = c.hosts.find(host);
    if (it != c.hosts.end() && Clock::now() - it->second.at < kCacheLifetime) found = it->second.addresses;
    // Copied so that the blocking look-up below runs without the lock; two callers may then look
    // up the same host at once, and the later result stays.
    lookup = c.lookup;
  }
  if (!found) {
    found = lookup(host);
    // Failures are not stored: the next call asks again.
    if (!found) return std::nullopt;
    std::lock_guard lock(c.m);
    // With 64 hosts stored, the next store empties the map first and leaves one entry.
    if (c.hosts.size() >= kCacheMaxHosts) c.hosts.clear();
    c.hosts[host] = Cached{Clock::now(), *found};
  }
  return ordered(std::move(*found), preferred());
}

#ifdef QUORVANE_TEST_HOOKS
void set_lookup_for_tests(Lookup lookup) {
  auto& c = cache();
  std::lock_guard lock(c.m);
  c.lookup = std::move(lookup);
  c.hosts.clear();
}
#endif

}  // namespace net
