// The process plug-in: the program started again in place.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/session_bus.h"
#include "shell/app.h"
#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

void restart(Context&) {
  auto found = paths::executable();
  if (!found) throw ArgError{std::string("cannot find the program to restart: ") + std::strerror(errno)};
  const std::string exe = found->string();
  std::vector<std::string> args{exe};
  for (const auto& a : start_arguments()) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Started as the desktop started it: with the desktop's session bus address.
  auto env_strings = base::session_bus::child_environment();
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::fflush(nullptr);
  execve(exe.c_str(), argv.data(), envp.data());
  throw ArgError{std::string("cannot restart: ") + std::strerror(errno)};
}

}  // namespace

Commands process_commands() { return {{"restart", restart}}; }

}  // namespace shell::plugins
