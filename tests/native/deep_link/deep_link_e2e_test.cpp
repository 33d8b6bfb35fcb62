// "quorvane://" links reaching the running program: from its own command line, from a later launch,
// before and after the page says it is ready; and their registration with the desktop under an AppImage.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "e2e_support/e2e.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Records the two link events in window.__events, in arrival order.
void record_events(e2e::App& app) {
  app.value(R"((async () => {
    window.__events = [];
    const b = window.__SHELL_INTERNALS__;
    for (const name of ['quorvane://navigate', 'quorvane://connect-callback']) {
      await b.listen(name, (e) => window.__events.push([name, e.payload]));
    }
    return true;
  })())");
}

json ready(e2e::App& app) { return app.value("window.__SHELL_INTERNALS__.invoke('deep_link_ready')"); }

// The page asks for the kept link once it listens, and opens it (signed out here, so the route
// guard sends it on to the sign-in screen with the link as its return path).
TEST(DeepLinks, StartLinksWaitForThePageAndOnlyTheLatestIsKept) {
  e2e::AppOptions options;
  options.args = {"quorvane://track/first", "--flag", "quorvane://album/second", "quorvane://settings/x"};
  e2e::App app(options);
  ASSERT_TRUE(app.wait_until("location.pathname + location.search === '/login?next=%2Falbum%2Fsecond'", 40s))
      << "the page is at " << app.eval("location.pathname + location.search").dump();
  EXPECT_EQ(ready(app), nullptr);
}

TEST(DeepLinks, ALaterLaunchSendsEachLinkOnceInOrderAndRaisesTheWindow) {
  e2e::App app;
  record_events(app);
  EXPECT_EQ(ready(app), nullptr);
  const std::string window = e2e::output_of("xdotool search --onlyvisible --pid " + std::to_string(app.pid()));
  ASSERT_FALSE(window.empty());
  e2e::output_of("xdotool windowminimize --sync " + window);

  EXPECT_EQ(app.launch_again({"quorvane://track/one", "--x", "QUORVANE://track/skipped", "quorvane://album/two",
                              "quorvane://import/callback?code=a&state=b"}),
            0);
  ASSERT_TRUE(app.wait_until("window.__events.length >= 3"));
  EXPECT_TRUE(e2e::eventually([&] { return e2e::output_of("xwininfo -id " + window).find("IsViewable") != std::string::npos; }));
  EXPECT_TRUE(e2e::eventually([&] { return e2e::output_of("xdotool getactivewindow") == window; }));
  // Launches are handled in order: once the next one's link has arrived, this one's are all in.
  EXPECT_EQ(app.launch_again({"quorvane://track/last"}), 0);
  ASSERT_TRUE(app.wait_until("window.__events.length >= 4"));
  EXPECT_EQ(app.value("window.__events"), json::parse(R"([
    ["quorvane://navigate", {"path": "/track/one"}],
    ["quorvane://navigate", {"path": "/album/two"}],
    ["quorvane://connect-callback", {"provider": "spotify", "query": [["code", "a"], ["state", "b"]]}],
    ["quorvane://navigate", {"path": "/track/last"}]])"));
}

// The desktop entry an ordinary install ships (built here for this build's program) opens links
// through xdg-open on a desktop that xdg-open does not recognise: its own reading of the Exec line
// starts the program, which hands the link to the running one.
TEST(DeepLinks, XdgOpenOnAnUnrecognisedDesktopHandsTheLinkToTheProgram) {
  e2e::App app;
  record_events(app);
  EXPECT_EQ(ready(app), nullptr);
  std::filesystem::copy_file(QUORVANE_BUILT_ENTRY, app.home() / ".local/share/applications/in.quorvane.desktop.desktop");

  // The app's environment, on no desktop that xdg-open knows (as under openbox).
  std::string env = "env -i";
  auto quoted = [](const std::string& v) {
    std::string out = "'";
    for (char c : v) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  for (const auto& [name, value] : app.environment()) {
    if (name == "QUORVANE_TEST_CONTROL" || name == "XDG_CURRENT_DESKTOP" || name == "DESKTOP_SESSION" ||
        name == "DE" || name == "BROWSER" || name.find("SESSION_ID") != std::string::npos || name == "KDE_FULL_SESSION")
      continue;
    env += " " + name + "=" + quoted(value);
  }
  env += " XDG_CURRENT_DESKTOP=";
  ASSERT_EQ(e2e::output_of(env + " xdg-mime default in.quorvane.desktop.desktop x-scheme-handler/quorvane; echo $?"), "0");
  EXPECT_EQ(e2e::output_of(env + " xdg-open 'quorvane://track/from-xdg-open'; echo $?"), "0");
  ASSERT_TRUE(app.wait_until("window.__events.length >= 1")) << app.value("window.__events");
  EXPECT_EQ(app.value("window.__events"), json::parse(R"([["quorvane://navigate", {"path": "/track/from-xdg-open"}]])"));
}

TEST(DeepLinks, UnderAnAppImageTheSchemeIsRegisteredForTheImage) {
  e2e::TempDir images;
  const auto image = images.path() / "My Apps $HOME" / "Quorvane \"1.15\".AppImage";
  e2e::AppOptions options;
  options.env = {{"APPIMAGE", image.string()}};
  e2e::App app(options);
  const auto entry = app.home() / ".local/share/applications/quorvane-handler.desktop";
  ASSERT_TRUE(e2e::eventually([&] { return !e2e::read_lines(entry).empty(); }));
  const auto lines = e2e::read_lines(entry);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      R"(Exec=")" + images.path().string() + R"(/My Apps \\$HOME/Quorvane \\"1.15\\".AppImage" %u)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MimeType=x-scheme-handler/quorvane;"), lines.end());

  // The desktop now names it as the handler of the scheme.
  std::string command = "env HOME='" + app.home().string() + "' XDG_DATA_HOME='" +
                        app.environment().at("XDG_DATA_HOME") + "' XDG_CONFIG_HOME='" +
                        app.environment().at("XDG_CONFIG_HOME") + "' xdg-mime query default x-scheme-handler/quorvane";
  std::string out;
  ASSERT_TRUE(e2e::eventually([&] {
    out.clear();
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out == "quorvane-handler.desktop\n";
  })) << out;
}

TEST(DeepLinks, WithoutAnAppImageNothingIsRegistered) {
  // The start links are routed by the set-up step after the registration's: once the page has its link,
  // the registration step has run.
  e2e::AppOptions options;
  options.args = {"quorvane://album/after"};
  e2e::App app(options);
  ASSERT_TRUE(app.wait_until("location.pathname + location.search === '/login?next=%2Falbum%2Fafter'", 40s));
  EXPECT_FALSE(std::filesystem::exists(app.home() / ".local/share/applications/quorvane-handler.desktop"));
  EXPECT_FALSE(std::filesystem::exists(app.home() / ".config/mimeapps.list"));
}

}  // namespace
