// The bridge in the real web view: commands resolve and reject with their exact values, the gate
// refuses, the opener hands links to the desktop's browser, events reach page listeners and the
// asset scheme serves the offline directory and nothing else.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "e2e_support/e2e.h"
#include "e2e_support/notification_server.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Settles an invocation into {ok, value} so both outcomes can be compared as values.
std::string settle(const std::string& command, const json& args) {
  // Dumping the command and the arguments as JSON gives valid JavaScript literals, so quotes and
  // backslashes need no further escaping. The result is one promise expression that never rejects
  // for a refused command, so callers can append a further .then to it.
  return "__SHELL_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() +
         ").then(v => ({ok: true, value: v}), e => ({ok: false, value: e}))";
}

// Mirrors the object that settle builds in the page. JSON objects compare by key and value, so the
// two can be matched whole.
json outcome(bool ok, json value) { return {{"ok", ok}, {"value", std::move(value)}}; }

TEST(BridgeE2e, CommandsResolveAndRejectWithTheirExactValues) {
  e2e::App app;
  EXPECT_EQ(app.value("[typeof __SHELL_INTERNALS__.invoke, typeof __SHELL_INTERNALS__.listen, "
                      "typeof __SHELL_INTERNALS__.convertFileSrc, __SHELL_INTERNALS__.windowLabel]"),
            json({"function", "function", "function", "main"}));
  const std::string dir = (app.data_dir() / "offline").string();
  // Each case is a command with its arguments, then the expected outcome. Empty arguments are
  // written json::object() because a default json would be sent as null. The trailing space in
  // "app_quit " shows that names are matched exactly; it survives into the message as a double
  // space.
  const std::pair<std::pair<const char*, json>, json> cases[] = {
      {{"offline_directory", json::object()}, outcome(true, dir)},
      {{"offline_free_bytes", json::object()}, outcome(true, nullptr)},
      {{"offline_cancel", {{"trackId", "t"}}}, outcome(true, nullptr)},
      {{"offline_cancel", json::object()},
       outcome(false, "invalid args `trackId` for command `offline_cancel`: command offline_cancel missing "
                      "required key trackId")},
      {{"offline_cancel", {{"trackId", false}}},
       outcome(false, "invalid args `trackId` for command `offline_cancel`: invalid type: boolean `false`, "
                      "expected a string")},
      {{"app_quit ", json::object()}, outcome(false, "Command app_quit  not found")},
      {{"plugin:window|set_title", {{"title", "x"}}},
       outcome(false, "Command plugin:window|set_title not allowed by ACL")},
      {{"plugin:updater|check", json::object()}, outcome(false, "plugin updater not found")},
      {{"plugin:os|platform", json::object()}, outcome(true, "linux")},
      {{"plugin:window|is_fullscreen", json::object()}, outcome(true, false)},
  };
  // All cases run against one app in the order listed, and a mismatch does not stop the rest. The
  // label is the command alone, so the three offline_cancel cases can be told apart only by their
  // printed values.
  for (const auto& [call, expected] : cases) {
    EXPECT_EQ(app.value(settle(call.first, call.second)), expected) << call.first;
  }
  // The offline directory exists from the set-up step on.
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST(BridgeE2e, AFailureRecordReachesTheRejectionUnchanged) {
  // No usable data directory: neither an absolute XDG_DATA_HOME nor a HOME.
  e2e::AppOptions options;
  // Both variables have to be unusable: under the XDG rules a relative XDG_DATA_HOME is ignored
  // and the default is built from HOME.
  options.env = {{"XDG_DATA_HOME", "relative"}, {"HOME", ""}};
  e2e::App app(options);
  // Here the rejection is an object with a code and a message, not plain text. Comparing the dump
  // is stable because the library writes keys in sorted order.
  EXPECT_EQ(app.value(settle("offline_directory", json::object())) .dump(),
            R"({"ok":false,"value":{"code":"unavailable","message":"The app's data folder is unavailable."}})");
  // Without a data folder the free space is still answered, as null, rather than rejected.
  EXPECT_EQ(app.value(settle("offline_free_bytes", json::object())), outcome(true, nullptr));
}

TEST(BridgeE2e, WindowCommandsActOnTheMainWindow) {
  e2e::App app;
  EXPECT_EQ(app.value(settle("plugin:window|set_size",
                             {{"value", {{"type", "Logical"}, {"width", 1000}, {"height", 700}}}})),
            outcome(true, nullptr));
  // The command's answer does not prove that the page has been laid out again, so the page's own
  // inner size is polled.
  EXPECT_TRUE(app.wait_until("window.innerWidth === 1000 && window.innerHeight === 700"));
  // An unknown type is refused while the arguments are read, and this message names the command
  // without its plugin prefix.
  EXPECT_EQ(app.value(settle("plugin:window|set_size", {{"value", {{"type", "Wide"}, {"width", 1}, {"height", 1}}}})),
            outcome(false, "invalid args `value` for command `set_size`: unknown variant `Wide`, expected `Logical` "
                           "or `Physical`"));
  app.value(settle("plugin:window|maximize", json::object()));
  EXPECT_TRUE(app.wait_until(settle("plugin:window|is_maximized", json::object()) + ".then(o => o.value)"));
  // The toggle depends on the state before it. The wait above makes sure the window already counts
  // as maximized, so this call must restore it.
  app.value(settle("plugin:window|toggle_maximize", json::object()));
  EXPECT_TRUE(app.wait_until(settle("plugin:window|is_maximized", json::object()) + ".then(o => !o.value)"));
}

// The title bar's drag: with the button held on the page, start_dragging hands the move to the
// window manager and the window follows the pointer.
TEST(BridgeE2e, StartDraggingMovesTheWindowWithThePointer) {
  e2e::App app;
  // Keeps only the x and y object out of the settled outcome.
  auto position = [&] { return app.value(settle("plugin:window|outer_position", json::object()))["value"]; };
  const json before = position();
  // The press point lies 400 pixels right of and 10 below the window's outer corner, which puts
  // the pointer near the top of the window.
  const int x = before["x"].get<int>() + 400, y = before["y"].get<int>() + 10;
  // Moving and pressing go in one xdotool call, and a failure ends the test, since a drag without
  // a held button would show nothing.
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1").c_str()), 0);
  EXPECT_EQ(app.value(settle("plugin:window|start_dragging", json::object())), outcome(true, nullptr));
  // Ten steps of 12 and 8 pixels with short pauses give the window manager a series of motions to
  // follow instead of a single jump.
  for (int step = 1; step <= 10; ++step) {
    std::system(("xdotool mousemove " + std::to_string(x + 12 * step) + " " + std::to_string(y + 8 * step)).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::system("xdotool mouseup 1");
  // The window should have moved by the pointer's whole way: 10 * 12 = 120 across and 10 * 8 = 80
  // down. From a corner at (100, 50) the pointer goes from (500, 60) to (620, 140) and the window
  // to (220, 130). The position is polled because the move happens outside the app.
  EXPECT_TRUE(app.wait_until(settle("plugin:window|outer_position", json::object()) + ".then(o => o.value.x === " +
                             std::to_string(before["x"].get<int>() + 120) + " && o.value.y === " +
                             std::to_string(before["y"].get<int>() + 80) + ")"))
      << before.dump() << " -> " << position().dump();
}

TEST(BridgeE2e, CloseGoesThroughTheWindowsClosePathAndShowBringsItBack) {
  e2e::App app;
  EXPECT_EQ(app.value(settle("plugin:window|close", json::object())), outcome(true, nullptr));
  // Closing hides the window but ends neither the app nor its page: the page still answers this
  // query and can then ask to be shown again.
  EXPECT_TRUE(app.wait_until(settle("plugin:window|is_visible", json::object()) + ".then(o => o.value === false)"));
  EXPECT_TRUE(app.running());
  EXPECT_EQ(app.value(settle("plugin:window|show", json::object())), outcome(true, nullptr));
  EXPECT_TRUE(app.wait_until(settle("plugin:window|is_visible", json::object()) + ".then(o => o.value === true)"));
}

TEST(BridgeE2e, DeepLinkGetCurrentAnswersTheStartLinks) {
  e2e::AppOptions options;
  // Only the link with the app's own scheme is expected back; the web address among the arguments
  // is left out.
  options.args = {"quorvane://track/abc", "https://example.com/"};
  {
    e2e::App app(options);
    EXPECT_EQ(app.value(settle("plugin:deep-link|get_current", json::object())),
              outcome(true, json::array({"quorvane://track/abc"})));
  }
  e2e::App plain;
  // Started without links, the app answers null and not an empty array.
  EXPECT_EQ(plain.value(settle("plugin:deep-link|get_current", json::object())), outcome(true, nullptr));
}

TEST(BridgeE2e, OnlyTheBridgeOfTheMainFrameIsHeard) {
  e2e::App app;
  // A message without the bridge's token, as any other script or frame would send it.
  EXPECT_EQ(app.value("window.webkit.messageHandlers.quorvaneBridge.postMessage(JSON.stringify("
                      "{command: 'offline_directory', args: {}})).then(t => JSON.parse(t))"),
            outcome(false, "Command offline_directory not allowed by ACL"));
  // The bridge object cannot be replaced by the page.
  EXPECT_EQ(app.value("(() => { try { window.__SHELL_INTERNALS__ = {}; } catch (e) {} "
                      "return typeof window.__SHELL_INTERNALS__.invoke; })()"),
            "function");
}

TEST(BridgeE2e, OpenUrlHandsLinksInTheScopeToTheBrowserOnly) {
  // Declared before the app, so the folder with the log outlives it.
  e2e::TempDir logs;
  const fs::path log = logs.path() / "opened.txt";
  e2e::AppOptions options;
  options.browser_script = e2e::recording_browser(log);
  e2e::App app(options);
  const std::string inside = "https://discord.com/oauth2/authorize?client_id=1&state=a%20b";
  EXPECT_EQ(app.value(settle("plugin:opener|open_url", {{"url", inside}})), outcome(true, nullptr));
  // One link for each way out of the scope: another host, plain http on a permitted host, a
  // permitted host as the mere beginning of a longer one, and a local file.
  for (const char* outside : {"https://example.com/", "http://discord.com/x", "https://discord.com.evil.net/",
                              "file:///etc/passwd"}) {
    EXPECT_EQ(app.value(settle("plugin:opener|open_url", {{"url", outside}})),
              outcome(false, std::string("Not allowed to open url ") + outside));
  }
  const std::string invite = "https://discord.gg/abc";
  EXPECT_EQ(app.value(settle("plugin:opener|open_url", {{"url", invite}})), outcome(true, nullptr));
  // The browser script writes its log on its own time, so the two expected lines are awaited for
  // about 5 seconds at most (100 * 50 ms).
  for (int i = 0; i < 100 && e2e::read_lines(log).size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto lines = e2e::read_lines(log);
  // Two launches may log in either order. Sorted, the .com link comes before the .gg one, as in
  // the expected list. Comparing the whole list also shows that no refused link was logged.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{inside, invite}));
}

TEST(BridgeE2e, EventsReachEveryPageListenerUntilUnlistened) {
  e2e::App app;
  // Each listen is awaited, so all three listeners are in place before the first emit. The one on
  // the other event must stay silent.
  app.value("(async () => { window.got = []; "
            "window.un1 = await __SHELL_INTERNALS__.listen('test://ping', e => got.push(['a', e.event, e.payload])); "
            "await __SHELL_INTERNALS__.listen('test://ping', e => got.push(['b', e.event, e.payload])); "
            "await __SHELL_INTERNALS__.listen('test://other', e => got.push(['c', e.event, e.payload])); })()");
  // These characters would break a payload pasted carelessly into script source: quotes, a
  // backslash, a closing script tag and the line separator U+2028.
  const json payload = {{"text", "quote \" backslash \\ </script> \u2028"}, {"n", 1}};
  EXPECT_EQ(app.value(settle("plugin:event|emit", {{"event", "test://ping"}, {"payload", payload}})),
            outcome(true, nullptr));
  EXPECT_TRUE(app.wait_until("got.length === 2"));
  EXPECT_EQ(app.value("got"), json({{"a", "test://ping", payload}, {"b", "test://ping", payload}}));
  // Removes the first listener and starts a new array. The listeners look up got when they run, so
  // the remaining one fills the new array.
  app.value("(un1(), got = [])");
  app.value(settle("plugin:event|emit", {{"event", "test://ping"}, {"payload", 2}}));
  EXPECT_TRUE(app.wait_until("got.length === 1"));
  EXPECT_EQ(app.value("got"), json({{"b", "test://ping", 2}}));
  // The catch turns the rejection into an ordinary value, so the message itself can be compared.
  EXPECT_EQ(app.value("__SHELL_INTERNALS__.listen('bad name', () => {}).catch(e => e)"),
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
}

TEST(BridgeE2e, NotificationsGoToTheDesktopsNotificationService) {
  // Constructed before the app, so the service is there when the app starts and is destroyed after
  // it.
  e2e::NotificationServer server;
  e2e::App app;
  EXPECT_EQ(app.value(settle("plugin:notification|is_permission_granted", json::object())), outcome(true, true));
  EXPECT_EQ(app.value(settle("plugin:notification|request_permission", json::object())),
            outcome(true, "granted"));
  EXPECT_EQ(app.value(settle("plugin:notification|notify",
                             {{"options", {{"title", "Discord connected"}, {"body", "Your account is linked."}}}})),
            outcome(true, nullptr));
  EXPECT_EQ(app.value(settle("plugin:notification|notify", {{"options", {{"body", "no title"}}}})),
            outcome(false, "invalid args `options` for command `notify`: missing field `title`"));
  auto shown = server.shown();
  // Exactly one entry: the call without a title was rejected and never reached the service.
  // Stopping here also protects the access to shown[0].
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app, "Quorvane");
  EXPECT_EQ(shown[0].summary, "Discord connected");
  EXPECT_EQ(shown[0].body, "Your account is linked.");
  EXPECT_EQ(shown[0].hints["desktop-entry"], "in.quorvane.desktop");
}

// A 2 x 3 PNG.
std::string tiny_png() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x36, 0x88, 0x49, 0xd6, 0x00, 0x00, 0x00,
      0x17, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x88, 0x19, 0x18, 0xfe, 0x83,
      0x30, 0x00, 0x3c, 0x01, 0x07, 0xf9, 0xb6, 0xb4, 0x85, 0x3d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
      0xae, 0x42, 0x60, 0x82};
  // The length is passed explicitly because the bytes contain zeros; built from the pointer alone,
  // the string would end after the first eight.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(BridgeE2e, AssetSchemeServesTheOfflineDirectoryOnly) {
  e2e::App app;
  const fs::path offline = app.data_dir() / "offline";
  ASSERT_TRUE(fs::is_directory(offline));
  std::ofstream(offline / "a.art", std::ios::binary) << tiny_png();
  // The same valid image is placed outside the folder, so a refusal there comes from its location
  // and not from its content.
  std::ofstream(app.home() / "outside.art", std::ios::binary) << tiny_png();
  fs::create_symlink(app.home() / "outside.art", offline / "link.art");
  fs::create_directories(offline / "sub");
  std::ofstream(offline / "sub/b.art", std::ios::binary) << tiny_png();
  // A function expression applied to each path below. It answers with the image's width and
  // height, or with 'refused' on any load error, a missing file included.
  const std::string load =
      "(p => new Promise(r => { const i = new Image(); i.onload = () => r([i.naturalWidth, i.naturalHeight]); "
      "i.onerror = () => r('refused'); i.src = __SHELL_INTERNALS__.convertFileSrc(p); }))";
  // The first case proves that loading works at all. The path with `..` steps begins with the
  // offline folder's name, so comparing beginnings alone would let it through. A real file in a
  // subfolder is refused too: only files directly in the folder are served.
  const std::pair<fs::path, json> cases[] = {
      {offline / "a.art", json({2, 3})},
      {app.home() / "outside.art", "refused"},
      {offline / ".." / ".." / ".." / ".." / "outside.art", "refused"},
      {offline / "link.art", "refused"},
      {offline / "sub/b.art", "refused"},
      {offline / "missing.art", "refused"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(app.value(load + "(" + json(path.string()).dump() + ")"), expected) << path;
  }
}

// Byte ranges through the page's own media loader, which asks for ranges to seek. Needs working
// media playback in the session.
TEST(BridgeE2e, AudioSeeksThroughByteRanges) {
  e2e::App app;
  const fs::path offline = app.data_dir() / "offline";
  e2e::write_wav(offline / "t.audio", 20, 0);  // silence
  // Loading also leaves the media element in the page as `a`, which the later expressions use, so
  // this must come first.
  auto metadata = app.value(e2e::load_media_js("a", offline / "t.audio"));
  // An element that cannot load the file is the very fault this looks for.
  ASSERT_TRUE(metadata.is_number()) << "the offline file did not load as media: " << metadata.dump();
  EXPECT_NEAR(metadata.get<double>(), 20.0, 0.1);
  // The handler is set before the position changes, so the event cannot be missed. Second 19 of 20
  // lies near the end of the file.
  EXPECT_EQ(app.value("new Promise(r => { a.onseeked = () => r(a.currentTime); a.currentTime = 19; })"), 19);
  // The length is checked first because end(0) throws when there is no seekable range.
  EXPECT_EQ(app.value("a.seekable.length > 0 && a.seekable.end(0) > 19"), true);
}

}  // namespace
