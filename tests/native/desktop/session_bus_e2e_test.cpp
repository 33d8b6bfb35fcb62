// The session bus kept to the program: the web engine's processes start without it, what the program
// starts for the user (the browser) gets the desktop's address, and the page is still read out on the
// accessibility bus, whose address the program finds through the session bus.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The processes started by `pid`, with their command names.
std::vector<std::pair<int, std::string>> children_of(int pid) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent != pid) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    out.emplace_back(std::stoi(name), command);
  }
  return out;
}

// A variable of a running process's environment; nothing when it is absent.
std::optional<std::string> environment_of(int pid, const std::string& variable) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  for (std::string entry; std::getline(in, entry, '\0');) {
    if (entry.starts_with(variable + "=")) return entry.substr(variable.size() + 1);
  }
  return std::nullopt;
}

TEST(SessionBusE2e, TheEnginesProcessesStartWithoutTheBusAndTheBrowserGetsTheDesktops) {
  const std::string desktop = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  e2e::TempDir logs;
  const fs::path log = logs.path() / "opened.txt";
  e2e::AppOptions options;
  options.browser_script = "printf '%s %s\\n' \"$1\" \"$DBUS_SESSION_BUS_ADDRESS\" >> '" + log.string() + "'\n";
  e2e::App app(options);

  // The engine's web and network processes: an address that leads nowhere from inside them.
  std::vector<std::pair<int, std::string>> engine;
  ASSERT_TRUE(e2e::eventually([&] {
    engine.clear();
    for (const auto& child : children_of(app.pid()))
      if (child.second.starts_with("WebKit")) engine.push_back(child);
    return engine.size() >= 2;
  })) << "the engine's processes are not there";
  for (const auto& [pid, command] : engine) {
    SCOPED_TRACE(command);
    const auto address = environment_of(pid, "DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(address.has_value());
    EXPECT_NE(*address, desktop);
    EXPECT_TRUE(address->starts_with("unix:path=/proc/self/fd/")) << *address;
    // The handle that the address goes through is the program's own, never passed on.
    const std::string fd = address->substr(24, address->find(',') - 24);
    std::error_code none;
    EXPECT_NE(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + fd, none).string(),
              desktop.substr(10, desktop.find(',') - 10))
        << "fd " << fd << " of " << command << " is the bus's socket";
  }

  // The browser the opener starts is given the desktop's address.
  const std::string url = "https://discord.com/oauth2/authorize?client_id=1";
  EXPECT_EQ(app.value("__SHELL_INTERNALS__.invoke('plugin:opener|open_url', {url: " + nlohmann::json(url).dump() +
                      "}).then(() => 'opened', e => String(e))"),
            "opened");
  EXPECT_TRUE(e2e::eventually([&] { return !e2e::read_lines(log).empty(); }));
  EXPECT_EQ(e2e::read_lines(log), std::vector<std::string>{url + " " + desktop});
}

// The session's accessibility bus, as a desktop login starts it: its launcher on the session bus (it owns
// org.a11y.Bus, starts the accessibility bus and its registry), stopped at the end.
class AccessibilityBus {
 public:
  AccessibilityBus() {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execl("/usr/libexec/at-spi-bus-launcher", "at-spi-bus-launcher", "--launch-immediately", nullptr);
      _exit(127);
    }
  }
  ~AccessibilityBus() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

 private:
  pid_t pid_ = -1;
};

// The accessible objects of the application with process id `pid`, depth first, as "role: name" for
// every object that has a name; at most `limit` objects are visited.
std::vector<std::string> accessible_names(int pid, int limit = 4000) {
  std::vector<std::string> out;
  AtspiAccessible* root = atspi_get_desktop(0);
  if (!root) return out;
  std::vector<AtspiAccessible*> stack;
  const int apps = atspi_accessible_get_child_count(root, nullptr);
  for (int i = 0; i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(root, i, nullptr);
    if (!app) continue;
    if (static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
      stack.push_back(app);
    } else {
      g_object_unref(app);
    }
  }
  g_object_unref(root);
  int visited = 0;
  while (!stack.empty()) {
    AtspiAccessible* a = stack.back();
    stack.pop_back();
    if (++visited <= limit) {
      gchar* name = atspi_accessible_get_name(a, nullptr);
      gchar* role = atspi_accessible_get_role_name(a, nullptr);
      if (name && *name) out.push_back(std::string(role ? role : "?") + ": " + name);
      g_free(name);
      g_free(role);
      const int n = atspi_accessible_get_child_count(a, nullptr);
      for (int i = n - 1; i >= 0; --i) {
        if (AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr)) stack.push_back(c);
      }
    }
    g_object_unref(a);
  }
  return out;
}

// A screen reader finds the page's sign-in fields by their names: the page's content is on the
// accessibility bus, whose address the program and the engine learn through the session bus.
TEST(SessionBusE2e, TheSignInFieldsAreFoundOnTheAccessibilityBus) {
  AccessibilityBus a11y;
  ASSERT_TRUE(e2e::eventually([] {
    return e2e::output_of("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                          "--method org.freedesktop.DBus.NameHasOwner org.a11y.Bus") == "(true,)";
  })) << "the accessibility bus did not start";
  // Its address only through the session bus, as on Wayland: not from the X root window's property,
  // which the launcher sets once the bus runs.
  ASSERT_TRUE(e2e::eventually([] { return e2e::output_of("xprop -root AT_SPI_BUS").starts_with("AT_SPI_BUS(STRING)"); }));
  e2e::output_of("xprop -root -remove AT_SPI_BUS");
  ASSERT_EQ(e2e::output_of("xprop -root AT_SPI_BUS"), "AT_SPI_BUS:  not found.");
  // The sessions of the other cases have no accessibility bus and tell the toolkit not to look for one.
  unsetenv("NO_AT_BRIDGE");
  e2e::App app;
  ASSERT_TRUE(app.wait_until("!!document.querySelector('input[type=email]')", 30s)) << "no sign-in form";
  ASSERT_EQ(atspi_init(), 0);
  std::vector<std::string> names;
  const auto has = [&](const std::string& entry) { return std::find(names.begin(), names.end(), entry) != names.end(); };
  const bool found = e2e::eventually([&] {
    names = accessible_names(app.pid());
    return has("entry: Email") && has("password text: Password");
  }, 30s);
  std::string listed;
  for (const auto& n : names) listed += "\n  " + n;
  std::cout << "accessible objects with a name (" << names.size() << "):" << listed.substr(0, 2000) << "\n";
  EXPECT_TRUE(found) << listed;
}

}  // namespace
