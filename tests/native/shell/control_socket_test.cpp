// The test control socket: private to the user, and never made by removing what stands at its path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "shell/test_control.h"

namespace {
namespace fs = std::filesystem;

// Gives each test a directory of its own, removed with its contents when the test leaves scope,
// even after a failed ASSERT. mkdtemp writes the chosen name into its argument, hence the writable
// array.
struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/quorvane-control-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
};

TEST(ControlSocket, IsCreatedWithOwnerOnlyMode) {
  Scratch s;
  const fs::path path = s.dir / "control.sock";
  std::string error;
  GSocketService* service = shell::listen_on_control_socket(path, error);
  ASSERT_TRUE(service) << error;
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so any bit beyond
  // owner read and write fails.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
}

TEST(ControlSocket, AnythingAlreadyAtThePathIsLeftAlone) {
  Scratch s;
  const fs::path victim = s.dir / "victim";
  std::ofstream(victim) << "keep";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"regular file", [](const fs::path& p) { std::ofstream(p) << "keep"; }},
      {"symbolic link", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {"stale socket of another run", [](const fs::path& p) {
         std::string error;
         GSocketService* other = shell::listen_on_control_socket(p, error);
         ASSERT_TRUE(other) << error;
         // Closing the listener leaves the socket file on disk, which the lstat after make needs
         // to find.
         g_socket_listener_close(G_SOCKET_LISTENER(other));
         g_object_unref(other);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = s.dir / (std::string(c.name) + ".sock");
    c.make(path);
    struct stat before {};
    // lstat describes a symbolic link itself; stat would report the victim's inode and miss a
    // replaced link.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    std::string error;
    EXPECT_EQ(shell::listen_on_control_socket(path, error), nullptr);
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
  }
  // A write through the symbolic link would keep the link's inode, so the victim's content is
  // checked as well.
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

}  // namespace
