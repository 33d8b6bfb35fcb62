// The token store without a Secret Service: the file vault with its modes, atomic replacement and
// clean-up of temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "auth/file_vault.h"
#include "auth/token_store.h"

namespace {
namespace fs = std::filesystem;
using namespace auth;

// No session bus at all: every Secret Service call fails at once.
const bool kNoBus = [] { return setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test-bus", 1) == 0; }();

fs::path scratch() {
  static fs::path p = [] {
    char tmpl[] = "/tmp/quorvane-vault-XXXXXX";
    return fs::path(mkdtemp(tmpl));
  }();
  return p;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}
// Temporary files of writes (the vault's name followed by ".partial-" and a suffix) still in the folder.
int leftovers(const fs::path& file) {
  const std::string prefix = file_vault::temporary_of(file).filename().string() + "-";
  int n = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path())) n += e.path().filename().string().rfind(prefix, 0) == 0;
  return n;
}
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Runs first in the program: the vault directory is set once per process.
TEST(FileVault, WithoutDirectoryNothingCanBeStored) {
  ASSERT_TRUE(kNoBus);
  ASSERT_FALSE(file_vault::dir());
  auto store = system_token_store("refresh-token");
  auto e = store.store("tok");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text.rfind("Credential store unavailable: ", 0), 0u) << e->text;
  EXPECT_EQ(e->text.find("tok"), std::string::npos);
  EXPECT_FALSE(store.read());
  store.clear();
}

TEST(FileVault, FileNames) {
  EXPECT_EQ(file_vault::file_name("refresh-token"), "session-refresh-token");
  EXPECT_EQ(file_vault::file_name("refresh-token@https://h.test:8443"), "session-refresh-token_https___h_test_8443");
  EXPECT_EQ(file_vault::file_name("a\xC3\xBC" "b\xF0\x9F\x8E\xB5"), "session-a_b_");
}

TEST(FileVault, StoreReadClearWithoutSecretService) {
  const fs::path dir = scratch() / "data" / "in.quorvane.desktop";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  file_vault::set_dir(dir);
  file_vault::set_dir(scratch() / "ignored");  // a second setting is ignored
  ASSERT_EQ(file_vault::path("refresh-token"), dir / "session-refresh-token");

  auto store = system_token_store("refresh-token");
  ASSERT_FALSE(store.store("qrt_first"));
  const fs::path file = dir / "session-refresh-token";
  EXPECT_EQ(slurp(file), "qrt_first");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(store.read(), "qrt_first");

  // Replaced by a rename: a new file, never the old one rewritten in place.
  struct stat before {};
  ::stat(file.c_str(), &before);
  ASSERT_FALSE(store.store("qrt_second"));
  struct stat after {};
  ::stat(file.c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(store.read(), "qrt_second");
  EXPECT_EQ(leftovers(file), 0);

  store.clear();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(store.read());
  store.clear();  // nothing stored: no error
}

TEST(FileVault, ReadRules) {
  const fs::path dir = scratch() / "read";
  fs::create_directories(dir);
  struct Case {
    std::string content;
    std::optional<std::string> token;
  } cases[] = {
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
      {"tok\n", "tok\n"},
      {" tok ", " tok "},
  };
  for (auto& c : cases) {
    put(dir / "f", c.content);
    EXPECT_EQ(file_vault::read_at(dir / "f"), c.token);
  }
  EXPECT_FALSE(file_vault::read_at(dir / "missing"));

  // A link in the vault's place is never followed, wherever it points.
  put(dir / "elsewhere", "planted");
  struct Link {
    std::string name;
    fs::path target;
  } links[] = {{"to a file", dir / "elsewhere"}, {"to a missing file", dir / "nothing"}, {"relative", "elsewhere"}};
  for (auto& l : links) {
    SCOPED_TRACE(l.name);
    fs::remove(dir / "link");
    fs::create_symlink(l.target, dir / "link");
    EXPECT_FALSE(file_vault::read_at(dir / "link"));
  }

  // Nothing but a regular file is read, and nothing in the vault's place makes the read wait.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  for (const char* name : {"fifo", "folder"}) {
    SCOPED_TRACE(name);
    auto read = std::async(std::launch::async, [&] { return file_vault::read_at(dir / name); });
    if (read.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      ADD_FAILURE() << "the read waits for a writer";
      ::close(::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK));  // lets it end
    }
    EXPECT_FALSE(read.get());
  }
}

TEST(FileVault, FailedWriteLeavesNoTemporaryFile) {
  const fs::path dir = scratch() / "fail";
  const fs::path file = dir / "session-x";
  fs::create_directories(file / "occupied");  // the rename over a non-empty directory fails
  EXPECT_FALSE(file_vault::write_at(file, "tok"));
  EXPECT_EQ(leftovers(file), 0);
  EXPECT_TRUE(fs::is_directory(file));
}

TEST(FileVault, StrayOrPlantedTemporaryFileIsNeverWrittenThrough) {
  const fs::path dir = scratch() / "plant";
  fs::create_directories(dir);
  const fs::path file = dir / "session-x";
  const fs::path victim = dir / "victim";
  put(victim, "keep");
  fs::create_symlink(victim, file_vault::temporary_of(file));
  ASSERT_TRUE(file_vault::write_at(file, "tok"));
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_EQ(slurp(file), "tok");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(leftovers(file), 0);

  // Clearing also removes temporary files left by interrupted writes (also an older version's).
  put(fs::path(file_vault::temporary_of(file).string() + "-a1B2c3"), "half");
  file_vault::remove_at(file);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file_vault::temporary_of(file)));
  EXPECT_EQ(leftovers(file), 0);
  EXPECT_EQ(slurp(victim), "keep");
}

// Sign-in and a refresh may store at the same moment: every store succeeds and the file always
// holds one whole token, never a mix or a torn one.
TEST(FileVault, ConcurrentStoresLeaveOneWholeToken) {
  const fs::path dir = scratch() / "race";
  const fs::path file = dir / "session-x";
  const std::string a(64 * 1024, 'a'), b(64 * 1024, 'b');
  std::atomic<int> failures{0};
  std::atomic<bool> torn{false};
  auto writer = [&](const std::string& token) {
    for (int i = 0; i < 50; ++i) {
      if (!file_vault::write_at(file, token)) ++failures;
      auto now = file_vault::read_at(file);
      if (!now || (*now != a && *now != b)) torn = true;
    }
  };
  std::thread ta(writer, a), tb(writer, b);
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(torn.load());
  auto last = file_vault::read_at(file);
  ASSERT_TRUE(last);
  EXPECT_TRUE(*last == a || *last == b);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(leftovers(file), 0);
}

}  // namespace
