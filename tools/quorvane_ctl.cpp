// quorvane-ctl SOCKET [EXPR...]
// Sends each expression (from the arguments, else one per line of standard input) to a test build's
// control socket and prints each one-line JSON answer. Exits 1 if any answer is not ok.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quorvane-ctl SOCKET [EXPR...]\n";
    return 2;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("quorvane-ctl: connect");
    return 2;
  }
  std::vector<std::string> exprs(argv + 2, argv + argc);
  if (exprs.empty()) {
    for (std::string line; std::getline(std::cin, line);) exprs.push_back(line);
  }
  FILE* in = fdopen(dup(fd), "r");
  int status = 0;
  for (auto& e : exprs) {
    for (char& ch : e) if (ch == '\n') ch = ' ';
    std::string line = e + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
    char* answer = nullptr;
    size_t cap = 0;
    if (getline(&answer, &cap, in) <= 0) return 2;
    std::fputs(answer, stdout);
    if (std::strncmp(answer, "{\"ok\":true", 10) != 0) status = 1;
    free(answer);
  }
  return status;
}
