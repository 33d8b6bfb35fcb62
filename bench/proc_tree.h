#pragma once
// The memory of a process tree for the benchmarks: the process and all its descendants (the web
// engine's helper processes included), read from /proc.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace proc_tree {

// The whole of a small /proc file, or "" when it cannot be read. A process may end between the open and
// the read, which then fails (ESRCH): read with plain calls, since the stream buffer throws on it.
inline std::string read_proc(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

inline int parent_of(int pid) {
  const std::string text = read_proc("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');  // the command name may hold blanks and parentheses
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

// The process and all its descendants.
inline std::set<int> process_tree(int root) {
  std::set<int> pids{root};
  for (bool grew = true; grew;) {
    grew = false;
    DIR* d = opendir("/proc");
    if (!d) break;
    while (dirent* e = readdir(d)) {
      int pid = std::atoi(e->d_name);
      if (pid <= 0 || pids.count(pid)) continue;
      if (pids.count(parent_of(pid))) grew = pids.insert(pid).second || grew;
    }
    closedir(d);
  }
  return pids;
}

// One field of a process's memory summary in kB, "Pss" by default, or "Pss_Anon", its anonymous part
// (the heaps; about what the web engine's memory watch weighs); 0 when the process is gone.
inline long pss_kb(int pid, const std::string& field = "Pss") {
  std::istringstream in(read_proc("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  const std::string key = field + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

inline std::string process_name(int pid) {
  std::string name = read_proc("/proc/" + std::to_string(pid) + "/comm");
  if (const auto end = name.find('\n'); end != std::string::npos) name.erase(end);
  return name;
}

// PSS (or another field of pss_kb) in kB per process name of the tree, and the total under "".
inline std::map<std::string, long> tree_pss_kb(int root, const std::string& field = "Pss") {
  std::map<std::string, long> by_name;
  for (int pid : process_tree(root)) {
    long kb = pss_kb(pid, field);
    by_name[process_name(pid)] += kb;
    by_name[""] += kb;
  }
  return by_name;
}

}  // namespace proc_tree
