#include "base/session_bus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/fatal.h"
#include "base/log.h"

extern char** environ;

namespace base::session_bus {
namespace {

constexpr const char* kTarget = "quorvane_desktop_lib::session_bus";

// Written once, before any other thread exists; only read after.
Desktop g_desktop;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value of a D-Bus address with its "%XX" escapes undone; nothing for a broken escape.
std::optional<std::string> unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    int hi = hex(value[i + 1]), lo = hex(value[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// A path written as a D-Bus address value: the bytes the address syntax allows as they are, the others
// as "%XX".
std::string escape(std::string_view value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : value) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                       c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> socket_path(const paths::EnvLookup& env) {
  auto address = env(kVariable);
  if (!address) {
    auto runtime = env("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || (*runtime)[0] != '/') return std::nullopt;
    return *runtime + "/bus";
  }
  std::string_view a = *address;
  if (!a.starts_with("unix:") || a.find(';') != std::string_view::npos) return std::nullopt;
  a.remove_prefix(5);
  std::optional<std::string> path;
  while (!a.empty()) {
    const size_t comma = a.find(',');
    const std::string_view pair = a.substr(0, comma);
    a.remove_prefix(comma == std::string_view::npos ? a.size() : comma + 1);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, eq);
    if (key == "path") {
      if (path) return std::nullopt;
      path = unescape(pair.substr(eq + 1));
      if (!path || path->empty() || (*path)[0] != '/') return std::nullopt;
    } else if (key != "guid") {
      return std::nullopt;  // abstract, tmpdir, runtime, dir: no file to hold
    }
  }
  return path;
}

std::string private_address(std::string_view address, int fd) {
  std::string out = "unix:path=" + escape("/proc/self/fd/" + std::to_string(fd));
  // The guid, when the address gives one, so that the bus is still checked for being the same one.
  if (address.starts_with("unix:")) {
    std::string_view rest = address.substr(5);
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view pair = rest.substr(0, comma);
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
      if (pair.starts_with("guid=")) out += "," + std::string(pair);
    }
  }
  return out;
}

void keep_to_this_process() {
  const auto env = paths::process_env();
  const auto path = socket_path(env);
  if (!path) {
    if (env(kVariable)) QLOG_WARN(kTarget, "the session bus's address names no socket file; the web engine reaches it too");
    return;
  }
  struct stat st{};
  if (stat(path->c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return;  // no bus there: nothing to keep
  // A handle on the socket file itself (not a connection): connecting through /proc/self/fd/N reaches
  // the socket it names. It is closed in every program this process starts.
  const int fd = open(path->c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    QLOG_WARN(kTarget, "the session bus's socket cannot be held; the web engine reaches it too");
    return;
  }
  const auto original = env(kVariable);
  g_desktop = Desktop{true, original};
  if (setenv(kVariable, private_address(original.value_or(""), fd).c_str(), 1) != 0) {
    base::fatal(std::string("failed to set environment variable ") + kVariable);
  }
}

Desktop desktop() { return g_desktop; }

std::vector<std::string> child_environment() {
  const std::string prefix = std::string(kVariable) + "=";
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    if (g_desktop.rewritten && entry.starts_with(prefix)) continue;
    out.push_back(std::move(entry));
  }
  if (g_desktop.rewritten && g_desktop.address) out.push_back(prefix + *g_desktop.address);
  return out;
}

}  // namespace base::session_bus
