// The os plug-in: the platform and the system's version.
#include <glib.h>
#include <sys/utsname.h>

#include <string>

#include "shell/plugins/plugin.h"

namespace shell::plugins {
namespace {

std::string os_version() {
  if (gchar* v = g_get_os_info(G_OS_INFO_KEY_VERSION_ID)) {
    std::string s(v);
    g_free(v);
    if (!s.empty()) return s;
  }
  struct utsname u{};
  if (uname(&u) == 0) return u.release;
  return "unknown";
}

}  // namespace

Commands os_commands() {
  return {
      {"platform", [](Context& c) { c.answer("linux"); }},
      {"version", [](Context& c) { c.answer(os_version()); }},
  };
}

}  // namespace shell::plugins
