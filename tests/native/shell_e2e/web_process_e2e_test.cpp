// The page's web process dies under the running program (a renderer crash, out of memory): the
// client comes back on its own, still signed in.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;

// The process id of the app's web process (a direct child named WebKitWebProcess), or 0.
int web_process_of(int app_pid) {
  std::string out = e2e::output_of("pgrep -P " + std::to_string(app_pid) + " -x WebKitWebProces");
  return out.empty() || out.find('\n') != std::string::npos ? 0 : std::stoi(out);
}

void kill_the_web_process_and_come_back(const std::map<std::string, std::string>& env) {
  e2e::Keyring keyring;
  e2e::FakeService service;
  e2e::App app({.env = env});
  // As the client does when it starts: the first status is the one computed at start.
  EXPECT_EQ(app.value("window.__SHELL_INTERNALS__.invoke('auth_status')")["signedIn"], false);
  auto login = app.eval("window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
                        "'correct horse battery'})");
  if (login["ok"] != true) {
    ADD_FAILURE() << login.dump();
    return;
  }
  app.value("(window.__beforeCrash = true)");

  int web = web_process_of(app.pid());
  if (web <= 0 || kill(web, SIGKILL) != 0) {
    ADD_FAILURE() << "no web process to kill";
    return;
  }

  // A fresh page in a fresh web process: the marker of the old page is gone, the bridge is back.
  EXPECT_TRUE(app.wait_until("window.__beforeCrash === undefined && !!window.__SHELL_INTERNALS__", 30s));
  EXPECT_TRUE(e2e::eventually([&] { return web_process_of(app.pid()) > 0 && web_process_of(app.pid()) != web; }));
  EXPECT_TRUE(app.running());
  EXPECT_TRUE(app.wait_until("document.getElementById('root') !== null"));
  auto status = app.value("window.__SHELL_INTERNALS__.invoke('auth_status')");
  EXPECT_EQ(status["signedIn"], true) << status.dump();
  EXPECT_EQ(status["user"]["email"], "demo@quorvane.test");
}

TEST(WebProcess, AKilledWebProcessBringsThePageBackSignedIn) { kill_the_web_process_and_come_back({}); }

// The start-up benchmark's report hook takes its own handler away after the first load and leaves the
// program's handlers (this recovery among them) in place.
TEST(WebProcess, RecoveryStaysUnderTheBenchmarkReport) {
  kill_the_web_process_and_come_back({{"QUORVANE_BENCH_REPORT", "1"}});
}

}  // namespace
