// Service notifications on a private session bus: the fake service's inbox, the poller, a
// notification server of the test's own, and the page.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "desktop/support.h"
#include "e2e_support/notification_server.h"

namespace {

using namespace desktop_e2e;
using namespace std::chrono_literals;
using Server = e2e::NotificationServer;

e2e::AppOptions fast() {
  e2e::AppOptions o;
  o.env = {{"QUORVANE_TEST_TIME_SCALE", "0.01"}};  // cycles 150 ms apart, 600 ms after a failure
  return o;
}

void sign_in(e2e::App& app) {
  auto r = app.eval("__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: "
                    "'correct horse battery'})");
  ASSERT_EQ(r["ok"], true) << r.dump();
}

std::string progress_file(const e2e::App& app) {
  std::ifstream in(app.data_dir() / "notifications.json");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// How many times the poller has asked the fake service for the inbox.
size_t inbox_requests(e2e::FakeService& service) {
  return service.control_get("/requests?path=push/inbox")["requests"].size();
}

json inbox_item(const std::string& id, const std::string& path, const std::string& body = "Body") {
  return {{"id", id}, {"title", "Title " + id}, {"body", body}, {"path", path}};
}

TEST(NotificationsE2e, InboxItemsBecomeNotificationsThatOpenTheirPath) {
  Server server;
  e2e::FakeService service;
  e2e::App app(fast());
  record(app, "quorvane://navigate", "navs");
  app.value(settle("deep_link_ready", json::object()));
  const std::int64_t clock_at_start = service.control_get("/clock")["nowMs"];
  sign_in(app);
  // The first answer holds the account's history: neither shown nor remembered. The service's cursors
  // are its clock in ms, so the next answers, from 10,000 below the cursor, hold no history either.
  json progress;
  ASSERT_TRUE(e2e::eventually([&] {
    progress = json::parse(progress_file(app), nullptr, false);
    return progress.is_object();
  })) << progress_file(app);
  EXPECT_EQ(progress["shown"], json::array()) << progress.dump();
  EXPECT_GE(progress["cursor"].get<std::int64_t>(), clock_at_start) << progress.dump();
  const size_t asked = inbox_requests(service);
  ASSERT_TRUE(e2e::eventually([&] { return inbox_requests(service) >= asked + 2; }));
  EXPECT_EQ(server.shown().size(), 0u) << "the account's history was shown";

  const std::int64_t open_at = service.control_post("/inbox", inbox_item("n-open", "/track/abc"))["seq"];
  ASSERT_TRUE(e2e::eventually([&] { return server.shown().size() == 1; }));
  const auto shown = server.shown()[0];
  EXPECT_EQ(shown.app, "Quorvane");
  EXPECT_EQ(shown.replaces_id, 0u);
  EXPECT_EQ(shown.icon, "quorvane-desktop");
  EXPECT_EQ(shown.summary, "Title n-open");
  EXPECT_EQ(shown.body, "Body");
  EXPECT_EQ(shown.actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(shown.hints, (std::map<std::string, std::string>{{"desktop-entry", "in.quorvane.desktop"}}));
  EXPECT_EQ(shown.expire_timeout, -1);
  EXPECT_TRUE(e2e::eventually([&] {
    progress = json::parse(progress_file(app), nullptr, false);
    return progress.is_object() && progress["shown"] == json::array({"n-open"}) &&
           progress["cursor"].get<std::int64_t>() >= open_at;
  })) << progress_file(app);

  // The default action navigates the page and brings the hidden window back.
  app.value(settle("plugin:window|hide", json::object()));
  server.invoke_action(shown.id, "default");
  EXPECT_TRUE(app.wait_until("navs.length === 1"));
  EXPECT_EQ(app.value("navs"), json::parse(R"([{"path":"/track/abc"}])"));
  EXPECT_TRUE(e2e::eventually(
      [&] { return app.value(settle("plugin:window|is_visible", json::object()))["value"] == true; }));

  // Closing does nothing; an item more than the look-back of 10,000 ahead of the cursor still arrives.
  service.control_post("/inbox", inbox_item("n-close", "/album/x"));
  ASSERT_TRUE(e2e::eventually([&] { return server.shown().size() == 2; }));
  app.value(settle("plugin:window|hide", json::object()));
  server.close(server.shown()[1].id);
  server.invoke_action(server.shown()[1].id, "default");  // after closing: already answered
  json far = inbox_item("n-far", "/capsule");
  const std::int64_t far_at = service.control_get("/clock")["nowMs"].get<std::int64_t>() + 600000;
  far["seq"] = far_at;
  service.control_post("/inbox", far);
  ASSERT_TRUE(e2e::eventually([&] { return server.shown().size() == 3; }));
  EXPECT_EQ(server.shown()[2].summary, "Title n-far");
  // The server's signals reach the program in the order they were sent: once the far one's action has
  // navigated, the closed one's action has been answered, with nothing (an action that is answered
  // navigates and raises the window together).
  server.invoke_action(server.shown()[2].id, "default");
  ASSERT_TRUE(app.wait_until("navs.length === 2"));
  EXPECT_EQ(app.value("navs"), json::parse(R"([{"path":"/track/abc"},{"path":"/capsule"}])"));
  // The poller asks from 10,000 below its cursor (from the cycle after the one that took the far one).
  json last;
  EXPECT_TRUE(e2e::eventually([&] {
    auto requests = service.control_get("/requests?path=push/inbox")["requests"];
    last = requests.empty() ? json() : requests.back()["query"];
    return last == json({{"after", std::to_string(far_at - 10000)}});
  })) << last.dump();
}

// The inbox and the page's own notifications go through one sender with one escaping rule.
TEST(NotificationsE2e, BodiesAreEscapedOnlyForServersThatReadMarkup) {
  const std::string body = "<b>Tom & Jerry</b>";
  for (bool markup : {false, true}) {
    SCOPED_TRACE(markup ? "markup" : "plain text");
    Server server(markup ? std::vector<std::string>{"actions", "body", "body-markup"}
                         : std::vector<std::string>{"actions", "body"});
    e2e::FakeService service;
    e2e::App app(fast());
    sign_in(app);
    ASSERT_TRUE(e2e::eventually([&] { return !progress_file(app).empty(); }));
    service.control_post("/inbox", inbox_item("m1", "/blend", body));
    service.control_post("/inbox", inbox_item("m2", "/blend", body));
    ASSERT_TRUE(e2e::eventually([&] { return server.shown().size() == 2; }));
    const json page = app.value(settle("plugin:notification|notify", {{"options", {{"title", "Page"}, {"body", body}}}}));
    EXPECT_EQ(page["ok"], true) << page.dump();
    ASSERT_TRUE(e2e::eventually([&] { return server.shown().size() == 3; }));
    for (const auto& s : server.shown()) {
      EXPECT_EQ(s.body, markup ? "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;" : body) << s.summary;
    }
    EXPECT_EQ(server.capability_requests(), 1);
  }
}

// The session's bus starts none of the machine's services: a notification server installed on the
// machine would otherwise be started by the first notification and take the ones meant to be lost.
TEST(NotificationsE2e, TheTestSessionsBusCanStartOnlyItsOwnServices) {
  const std::string names = e2e::output_of(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.ListActivatableNames");
  std::vector<std::string> listed;
  for (size_t at = names.find('\''); at != std::string::npos; at = names.find('\'', at + 1)) {
    const size_t end = names.find('\'', at + 1);
    listed.push_back(names.substr(at + 1, end - at - 1));
    at = end;
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"org.freedesktop.DBus", "org.freedesktop.secrets",
                                              "org.gnome.keyring.PrivatePrompter", "org.gnome.keyring.SystemPrompter"}))
      << names;
}

// The pixels of the screen in the program icon's own purple.
long icon_pixels() {
  e2e::TempDir dir;
  const auto shot = (dir.path() / "screen.png").string();
  e2e::output_of("import -window root " + shot);
  const std::string count = e2e::output_of("convert " + shot + " -alpha off -fuzz 6% -fill '#00ff00' -opaque 'rgb(71,26,146)' " +
                                           "-fill black +opaque '#00ff00' -format '%[fx:round(mean.g*w*h)]' info:");
  return count.empty() ? -1 : std::stol(count);
}

// With a real notification server and the icons where an ordinary install puts them, an inbox
// notification shows the program's icon: it names the icon by the executable's file name, the page's
// notifications by the application id, and the install provides both.
TEST(NotificationsE2e, ARealServerDrawsTheProgramsIconOnAnInboxNotification) {
  e2e::TempDir prefix;
  ASSERT_EQ(e2e::output_of("'" QUORVANE_CMAKE "' --install '" QUORVANE_BUILD_DIR "' --component desktop-files --prefix '" +
                           prefix.path().string() + "' >/dev/null; echo $?"),
            "0");
  const std::string daemon = e2e::output_of("XDG_DATA_DIRS='" + prefix.path().string() +
                                            "/share:/usr/share' /usr/lib/notification-daemon/notification-daemon "
                                            ">/dev/null 2>&1 & echo $!");
  ASSERT_FALSE(daemon.empty());
  struct Stop {
    int pid;
    ~Stop() { kill(pid, SIGTERM); }
  } stop{std::stoi(daemon)};
  ASSERT_TRUE(e2e::eventually([] {
    return e2e::output_of("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                          "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications") == "(true,)";
  }));
  e2e::FakeService service;
  e2e::App app(fast());
  sign_in(app);
  ASSERT_TRUE(e2e::eventually([&] { return !progress_file(app).empty(); }));
  app.value(settle("plugin:window|hide", json::object()));
  ASSERT_TRUE(e2e::eventually([] { return icon_pixels() == 0; })) << icon_pixels();

  service.control_post("/inbox", inbox_item("with-icon", "/blend"));
  long drawn = 0;
  EXPECT_TRUE(e2e::eventually([&] { return (drawn = icon_pixels()) > 400; }, 30s)) << drawn << " pixels of the icon";
}

TEST(NotificationsE2e, WithoutANotificationServerThePollerGoesOn) {
  e2e::FakeService service;
  e2e::App app(fast());
  sign_in(app);
  ASSERT_TRUE(e2e::eventually([&] { return !progress_file(app).empty(); }));
  service.control_post("/inbox", inbox_item("lost", "/blend"));
  ASSERT_TRUE(e2e::eventually([&] { return progress_file(app).find("lost") != std::string::npos; }));
  Server server;
  service.control_post("/inbox", inbox_item("later", "/blend"));
  ASSERT_TRUE(e2e::eventually([&] { return server.shown().size() == 1; }));
  EXPECT_EQ(server.shown()[0].summary, "Title later");
  EXPECT_TRUE(app.running());
}

}  // namespace
