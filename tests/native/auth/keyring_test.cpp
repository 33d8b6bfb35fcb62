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

}  // namespace
