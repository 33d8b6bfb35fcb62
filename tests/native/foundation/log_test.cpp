// The logging facade in a process of its own: silent by default, shown through GLib's log when
// G_MESSAGES_DEBUG asks for the program's domain.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the probe with only the given G_MESSAGES_DEBUG value; its standard output and error together.
std::string probe_output(const std::optional<std::string>& messages_debug) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  if (messages_debug) env.push_back("G_MESSAGES_DEBUG=" + *messages_debug);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QUORVANE_LOG_PROBE), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv, envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
    std::string why = error ? error->message : "?";
    g_clear_error(&error);
    return "spawn failed: " + why;
  }
  std::string text = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  if (!g_spawn_check_wait_status(status, nullptr)) text += "[probe failed]";
  return text;
}

TEST(Log, WritesOnlyWhenTheProgramsDomainIsAskedFor) {
  const struct {
    std::optional<std::string> messages_debug;
    bool shown;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"other", false},
      {"quorvane", true},
      {"gtk quorvane", true},
      {"all", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messages_debug.value_or("(unset)"));
    const std::string out = probe_output(c.messages_debug);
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
