// The token store against a real Secret Service (gnome-keyring on a private session bus). Run through
// with_keyring.sh; skipped when started any other way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "auth/file_vault.h"
#include "auth/token_store.h"
#include "config/identity.h"

namespace {
namespace fs = std::filesystem;
using namespace auth;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

const std::string kAttrs = "service in.quorvane.desktop username refresh-token target default";

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QUORVANE_KEYRING_TEST")) GTEST_SKIP() << "needs with_keyring.sh";
    static bool dir_set = [] {
      char tmpl[] = "/tmp/quorvane-keyring-XXXXXX";
      file_vault::set_dir(fs::path(mkdtemp(tmpl)) / "in.quorvane.desktop");
      return true;
    }();
    (void)dir_set;
    run("secret-tool clear " + kAttrs + " 2>/dev/null");
    file = *file_vault::path("refresh-token");
  }
  fs::path file;
};

TEST_F(Keyring, StoreGoesToTheSecretServiceAndRemovesAStaleVaultFile) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "stale";
  auto store = system_token_store("refresh-token");
  ASSERT_FALSE(store.store("qrt_one"));
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "qrt_one");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(store.read(), "qrt_one");

  // The item carries exactly the four attributes, and a second store replaces its secret.
  ASSERT_FALSE(store.store("qrt_two"));
  std::string listing = run("secret-tool search --all " + kAttrs + " 2>&1");
  EXPECT_NE(listing.find("attribute.application = quorvane-desktop"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("xdg:schema"), std::string::npos) << listing;
  EXPECT_NE(listing.find(std::string("label = refresh-token@in.quorvane.desktop:default (quorvane-desktop ") + config::kVersion + ")"),
            std::string::npos)
      << listing;
  EXPECT_EQ(run("secret-tool search --all " + kAttrs + " 2>&1 | grep -c '^secret = '"), "1\n") << listing;
  EXPECT_EQ(store.read(), "qrt_two");

  store.clear();
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "");
  EXPECT_FALSE(store.read());
}

TEST_F(Keyring, ItemOfAnEarlierVersionIsFoundAndUpdated) {
  run("printf qrt_old | secret-tool store --label=old " + kAttrs + " application earlier-client");
  auto store = system_token_store("refresh-token");
  EXPECT_EQ(store.read(), "qrt_old");
  ASSERT_FALSE(store.store("qrt_new"));
  EXPECT_EQ(run("secret-tool search --all " + kAttrs + " 2>&1 | grep -c '^secret = '"), "1\n");
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "qrt_new");
  store.clear();
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "");
}

TEST_F(Keyring, AKeyringDaemonThatRestartedStillKeepsTheToken) {
  auto store = system_token_store("refresh-token");
  ASSERT_FALSE(store.store("qrt_before"));
  ASSERT_EQ(run("secret-tool lookup " + kAttrs), "qrt_before");
  // The daemon goes away and a new one takes the Secret Service's name (as after a desktop crash).
  run("printf keyring-test-password | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1");
  ASSERT_EQ(run("secret-tool lookup " + kAttrs), "qrt_before");

  ASSERT_FALSE(store.store("qrt_after"));
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "qrt_after");
  EXPECT_FALSE(fs::exists(file)) << "the token went to the file vault";
  EXPECT_EQ(store.read(), "qrt_after");
  store.clear();
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "");
}

// The keyring is locked while a rotated token is stored and its unlock is refused (here the prompt
// cannot be shown, so it is dismissed at once): the new token goes to the vault, and the old item,
// which a locked keyring does not let anyone delete, stays. Once the keyring is unlocked again (the
// next desktop session), a read must still give the newer token.
TEST_F(Keyring, ATokenStoredBesideALockedItemWinsOverItOnceUnlocked) {
  auto store = system_token_store("refresh-token");
  ASSERT_FALSE(store.store("qrt_old"));
  run("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets --method "
      "org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" >/dev/null");
  ASSERT_FALSE(store.store("qrt_new"));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(store.read(), "qrt_new");
  // The item the vault wins over is not asked for: no unlock prompt, and no refusal noted for one.
  EXPECT_FALSE(unlock_refused());

  run("printf keyring-test-password | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1");
  ASSERT_EQ(run("secret-tool lookup " + kAttrs), "qrt_old") << "the old item is still there, unlocked";
  EXPECT_EQ(store.read(), "qrt_new");

  // The next store that reaches the keyring puts the token there and drops the vault file.
  ASSERT_FALSE(store.store("qrt_next"));
  EXPECT_EQ(run("secret-tool lookup " + kAttrs), "qrt_next");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(store.read(), "qrt_next");
  store.clear();
}

// A Secret Service that stops answering while a rotated token is stored: past the deadline the token
// goes to the vault, and the old item stays, as nothing can be asked of the keyring any more. When the
// keyring answers again, a read must still give the newer token. The deadline that passes leaves the
// process using the vault from then on, so this case runs in a process of its own (CMakeLists.txt),
// with the deadline scaled down.
TEST_F(Keyring, NotAnsweringDuringAStoreLeavesTheNewerTokenWinning) {
  // The old item is put there from outside: a store of this process would have only the scaled-down
  // deadline, which a loaded machine's keyring can miss, and the token would go to the vault instead.
  run("printf qrt_old | secret-tool store --label=old " + kAttrs);
  ASSERT_EQ(run("secret-tool lookup " + kAttrs), "qrt_old");
  auto store = system_token_store("refresh-token");
  const std::string pid = run(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
      "org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | sed -n 's/^(uint32 \\([0-9]*\\),)$/\\1/p'");
  ASSERT_FALSE(pid.empty());
  run("kill -STOP " + pid);
  const bool stored = !store.store("qrt_new");
  run("kill -CONT " + pid);
  ASSERT_TRUE(stored);
  ASSERT_EQ(run("secret-tool lookup " + kAttrs), "qrt_old") << "the old item is still there";
  EXPECT_EQ(store.read(), "qrt_new");
  store.clear();
}

}  // namespace
