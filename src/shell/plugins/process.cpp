// The process plug-in: the program started again in place.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

void restart(Context&) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) throw ArgError{std::string("cannot find the program to restart: ") + std::strerror(errno)};
  exe[n] = '\0';
  std::vector<std::string> args{exe};
  for (const auto& a : start_arguments()) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv(exe, argv.data());
  throw ArgError{std::string("cannot restart: ") + std::strerror(errno)};
}

}  // namespace

Commands process_commands() { return {{"restart", restart}}; }

}  // namespace shell::plugins
