#pragma once
// A loopback port that no one listens on now, for a server that a test starts with its port given.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace test_ports {

// Taken from below the kernel's range of ephemeral ports: a port handed out by binding port 0 and
// released could go to another program's outgoing connection in the second or two before the server
// listens on it, which a loaded run saw ("EADDRINUSE"). Below that range only a program that names the
// port itself can take it. Returns 0 when none is free.
inline int free_loopback_port() {
  int ephemeral_low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low;
  const int lowest = std::max(1024, ephemeral_low - 10000);
  const int span = ephemeral_low - lowest;
  std::random_device random;
  for (int attempt = 0; span > 0 && attempt < 200; ++attempt) {
    const int candidate = lowest + static_cast<int>(random() % static_cast<unsigned>(span));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(candidate));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (free) return candidate;
  }
  return 0;
}

}  // namespace test_ports
