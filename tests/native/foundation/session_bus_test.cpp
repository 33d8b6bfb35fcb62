// The session bus kept to this process: which addresses can be, what this process then has in its
// environment, and what a program it starts is given.
#include "base/session_bus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

namespace session_bus = base::session_bus;

// The closure holds its own copy of the map, so the lookup may outlive the argument. A name
// missing from the map gives nullopt, while a name set to "" gives an empty string; the last case
// below needs that difference, as an empty address must not fall back to the runtime folder.
paths::EnvLookup bus_env(const std::map<std::string, std::string>& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

TEST(SessionBus, KeepsOnlyABusThatIsOneSocketFile) {
  // Each case pairs an environment with the socket path it must yield. Escapes are decoded after
  // the address is split: "/tmp/a%20b%2cc" becomes "/tmp/a b,c", and its comma does not end the
  // path.
  const std::pair<std::map<std::string, std::string>, std::optional<std::string>> cases[] = {
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, "/run/user/1000/bus"},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/dbus-Ab1,guid=0123abcd"}}, "/tmp/dbus-Ab1"},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:guid=0123abcd,path=/tmp/dbus-Ab1"}}, "/tmp/dbus-Ab1"},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/a%20b%2cc"}}, "/tmp/a b,c"},
      // Absent: the bus libraries look in the runtime folder, and so does this.
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000/bus"},
      {{}, std::nullopt},
      {{{"XDG_RUNTIME_DIR", "run"}}, std::nullopt},
      // No file to hold, or more than one bus to choose from.
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:abstract=/tmp/dbus-Ab1,guid=0123abcd"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:tmpdir=/tmp"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", "tcp:host=localhost,port=4000"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/a;unix:path=/b"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/a,path=/b"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=relative"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/a%2"}}, std::nullopt},
      {{{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", "/run/user/1000"}}, std::nullopt},
  };
  for (const auto& [env, path] : cases) {
    // The map is sorted by name, so a case with two variables is traced by its bus address.
    SCOPED_TRACE(env.empty() ? "(nothing)" : env.begin()->second);
    EXPECT_EQ(session_bus::socket_path(bus_env(env)), path);
  }
  // Only the path gives way to the descriptor's entry under /proc/self/fd; the guid that follows
  // it is carried over.
  EXPECT_EQ(session_bus::private_address("unix:path=/tmp/dbus-Ab1,guid=0123abcd", 7),
            "unix:path=/proc/self/fd/7,guid=0123abcd");
  EXPECT_EQ(session_bus::private_address("", 12), "unix:path=/proc/self/fd/12");
}

// A listening socket in a folder of its own, as a bus has.
struct Listener {
  std::filesystem::path dir, path;
  int fd = -1;
  Listener() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char name[] = "/tmp/quorvane-bus-XXXXXX";
    dir = mkdtemp(name);
    path = dir / "bus";
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, 4), 0);
  }
  ~Listener() {
    close(fd);
    // Closing a bound Unix socket leaves its file behind, so the folder is removed with its
    // contents.
    std::filesystem::remove_all(dir);
  }
};

// Whether a client reaches `path` as a bus library does with a "unix:path=" address.
bool reaches(const std::string& path) {
  const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  // The kernel completes the connection from the listener's queue, so nobody has to call accept.
  const bool ok = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(c);
  return ok;
}

TEST(SessionBus, ThisProcessReachesTheBusAndWhatItStartsIsGivenTheDesktopsAddress) {
  Listener bus;
  const std::string desktop = "unix:path=" + bus.path.string() + ",guid=0123abcd";
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", desktop.c_str(), 1), 0);

  // The desktop's address must be in the environment before this call, which replaces it there.
  session_bus::keep_to_this_process();

  const std::string kept = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(kept.starts_with("unix:path=/proc/self/fd/")) << kept;
  EXPECT_TRUE(kept.ends_with(",guid=0123abcd")) << kept;
  // "unix:path=" is ten characters long, so this leaves "/proc/self/fd/N", cut before the comma
  // that starts the guid.
  const std::string through = kept.substr(10, kept.find(',') - 10);
  EXPECT_TRUE(reaches(through)) << through;
  const int fd = std::stoi(through.substr(through.rfind('/') + 1));
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "a started program would inherit the handle";

  EXPECT_EQ(session_bus::desktop().address, desktop);
  // /proc/self means whichever process opens it, so the private address would be useless to a
  // child. These lookups therefore still give the desktop's address although getenv no longer
  // does.
  EXPECT_EQ(paths::process_env()("DBUS_SESSION_BUS_ADDRESS"), desktop);
  const auto child = session_bus::child_environment();
  EXPECT_EQ(std::count(child.begin(), child.end(), "DBUS_SESSION_BUS_ADDRESS=" + desktop), 1);
  // The count above finds the right entry; this one rules out a second entry for the variable with
  // another value.
  EXPECT_EQ(std::count_if(child.begin(), child.end(), [](const std::string& e) {
              return e.starts_with("DBUS_SESSION_BUS_ADDRESS=");
            }), 1);
  EXPECT_NE(std::find(child.begin(), child.end(), "HOME=" + std::string(std::getenv("HOME"))), child.end());
}

}  // namespace
