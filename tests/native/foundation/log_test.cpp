// The logging facade in a process of its own: silent by default, shown through GLib's log when
// G_MESSAGES_DEBUG asks for the program's domain.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the probe with only the given G_MESSAGES_DEBUG (and G_DEBUG) values; its standard output and
// error together.
std::string probe_output(const std::optional<std::string>& messages_debug, const char* g_debug = nullptr) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  if (messages_debug) env.push_back("G_MESSAGES_DEBUG=" + *messages_debug);
  if (g_debug) env.push_back(std::string("G_DEBUG=") + g_debug);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QUORVANE_LOG_PROBE), nullptr};
  g_autofree gchar* out = nullptr;
  g_autofree gchar* err = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_sync(nullptr, argv, envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
    return std::string("spawn failed: ") + (error ? error->message : "?");
  }
  std::string text = std::string(out ? out : "") + (err ? err : "");
  if (!g_spawn_check_wait_status(status, nullptr)) text += "[probe failed]";
  return text;
}

TEST(Log, WritesOnlyWhenTheProgramsDomainIsAskedFor) {
  const struct {
    std::optional<std::string> messages_debug;
    bool shown;
    const char* g_debug = nullptr;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"other", false},
      {"quorvane", true},
      {"gtk quorvane", true},
      {"all", true},
      // Diagnosing with criticals made fatal: a logged error does not end the program.
      {"quorvane", true, "fatal-criticals"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messages_debug.value_or("(unset)") + " " + (c.g_debug ? c.g_debug : ""));
    const std::string out = probe_output(c.messages_debug, c.g_debug);
    if (!c.shown) {
      EXPECT_EQ(out, "");
      continue;
    }
    // Every level, under the program's domain, each with its module.
    for (const char* line : {"an error", "media controls unavailable: no session bus", "some news", "a detail"}) {
      EXPECT_NE(out.find(std::string("quorvane_desktop_lib::probe: ") + line), std::string::npos) << out;
    }
    EXPECT_NE(out.find("quorvane-WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("quorvane-DEBUG"), std::string::npos) << out;
    EXPECT_EQ(out.find("[probe failed]"), std::string::npos) << out;
  }
}

}  // namespace
