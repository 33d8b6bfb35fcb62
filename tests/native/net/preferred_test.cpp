/*
 * Exercises a store that keeps one address in memory and in a file, and saves changes in the
 * background. The tests plant or leave out the file in a fresh temporary directory, point a store
 * at it with init, hand over an address with remember, then check both get and the bytes on disk.
 * Memory changes at once while the file follows later on the blocking pool, so a check that
 * expects a write polls with eventually_holds, and one that expects none first waits for settled.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/runtime.h"
#include "net/preferred.h"

namespace {

namespace fs = std::filesystem;
using net::Address;
using net::PreferredStore;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp fills in the six X characters in place, so it needs a writable buffer that belongs
    // to this string.
    std::string tmpl = (fs::temp_directory_path() / "quorvane-net-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  // An empty or unopened file puts nothing into the stream, so the result is an empty string and
  // not an error.
  s << in.rdbuf();
  return s.str();
}
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The file is written on the blocking pool; waits until whatever `remember` handed it has ended.
bool settled() {
  // 1500 rounds of 20 ms give the pool up to 30 s to become idle.
  for (int i = 0; i < 1500; ++i) {
    if (rt::idle(rt::PoolKind::blocking)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The file is written in the background; waits for it to hold `expected`.
bool eventually_holds(const fs::path& p, const std::string& expected) {
  for (int i = 0; i < 250; ++i) {
    if (fs::exists(p) && read(p) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(PreferredStore, StartsFromTheFile) {
  TempDir dir;
  write(dir.path / "preferred-address", "  192.0.2.7  \n");
  PreferredStore s;
  s.init(dir.path);
  ASSERT_TRUE(s.get());
  EXPECT_EQ(s.get()->text(), "192.0.2.7");
}

// Only a bare address counts: one with a port, one in brackets and an empty file all leave the
// store without a value, and init must not tidy the file up.
TEST(PreferredStore, UnreadableContentsLeaveItEmptyAndTheFileUntouched) {
  for (const char* contents : {"not an address", "192.0.2.7:443", "[2001:db8::1]", ""}) {
    TempDir dir;
    write(dir.path / "preferred-address", contents);
    PreferredStore s;
    s.init(dir.path);
    EXPECT_FALSE(s.get()) << contents;
    EXPECT_EQ(read(dir.path / "preferred-address"), contents);
  }
}

TEST(PreferredStore, FirstAnswerCreatesDirectoryAndFile) {
  TempDir tmp;
  const fs::path dir = tmp.path / "missing" / "in.quorvane.desktop";
  PreferredStore s;
  s.init(dir);
  EXPECT_FALSE(s.get());
  s.remember(Address::parse("2001:db8:0:0:0:0:0:1"));
  // The long spelling that was parsed comes back in its short form, and the file gets that same
  // text.
  EXPECT_EQ(s.get()->text(), "2001:db8::1");
  EXPECT_TRUE(eventually_holds(dir / "preferred-address", "2001:db8::1"));  // no line break
}

TEST(PreferredStore, NewAddressOverwritesUnreadableFile) {
  TempDir dir;
  write(dir.path / "preferred-address", "garbage that is longer than the address");
  PreferredStore s;
  s.init(dir.path);
  s.remember(Address::parse("198.51.100.2"));
  EXPECT_TRUE(eventually_holds(dir.path / "preferred-address", "198.51.100.2"));
}

TEST(PreferredStore, TheFileIsReplacedWholeAndNeverWrittenThroughALink) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& file, const fs::path& victim)> plant;
  } cases[] = {
      {"an older file", [](const fs::path& file, const fs::path&) { write(file, "192.0.2.1"); }},
      {"a link to another file", [](const fs::path& file, const fs::path& victim) { fs::create_symlink(victim, file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path / "preferred-address", victim = dir.path / "victim";
    write(victim, "keep");
    c.plant(file, victim);
    // stat follows links, so in the link case this is the inode of the victim. Writing in place or
    // through the link would keep that number, and the last check would fail.
    struct stat old {};
    ::stat(file.c_str(), &old);
    PreferredStore s;
    s.init(dir.path);
    s.remember(Address::parse("198.51.100.2"));
    ASSERT_TRUE(eventually_holds(file, "198.51.100.2"));
    // symlink_status looks at the name itself, so a link that still points to a regular file does
    // not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(read(victim), "keep");
    struct stat now {};
    ::stat(file.c_str(), &now);
    EXPECT_NE(now.st_ino, old.st_ino) << "rewritten in place";
  }
}

TEST(PreferredStore, SameAddressWritesNothing) {
  TempDir dir;
  // The extra space and line break act as a marker: a rewrite would store the bare address and
  // lose them.
  write(dir.path / "preferred-address", " 192.0.2.7\n");
  PreferredStore s;
  s.init(dir.path);
  s.remember(Address::parse("192.0.2.7"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(read(dir.path / "preferred-address"), " 192.0.2.7\n");
  s.remember(std::nullopt);  // no peer address: nothing changes
  EXPECT_EQ(s.get()->text(), "192.0.2.7");
}

TEST(PreferredStore, WithoutInitOnlyMemory) {
  PreferredStore s;
  s.remember(Address::parse("198.51.100.2"));
  EXPECT_EQ(s.get()->text(), "198.51.100.2");
}

TEST(PreferredStore, FirstInitKeepsTheFilePath) {
  TempDir a, b;
  PreferredStore s;
  s.init(a.path);
  s.init(b.path);
  s.remember(Address::parse("198.51.100.9"));
  EXPECT_TRUE(eventually_holds(a.path / "preferred-address", "198.51.100.9"));
  // This runs after the write under the first directory was seen, so the store has already chosen
  // its path.
  EXPECT_FALSE(fs::exists(b.path / "preferred-address"));
}

TEST(PreferredStore, UnwritableDirectoryIsIgnored) {
  TempDir tmp;
  write(tmp.path / "file", "x");  // a file where the directory should be
  PreferredStore s;
  s.init(tmp.path / "file");
  s.remember(Address::parse("198.51.100.2"));
  EXPECT_EQ(s.get()->text(), "198.51.100.2");
  ASSERT_TRUE(settled());
  EXPECT_EQ(read(tmp.path / "file"), "x");
}

}  // namespace
