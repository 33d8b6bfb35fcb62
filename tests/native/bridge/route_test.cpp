// Routing of invocations behind the bridge: gate, plug-in commands, the program's commands and
// not-found, exactly one answer each, also for thousands of random invocations.
#include <gtest/gtest.h>

#include <random>

#include "bridge/support.h"
#include "config/grants.h"
#include "lib/dispatch.h"
#include "shell/bridge.h"

namespace {

using bridge_test::invocation;
using bridge_test::json;
using bridge_test::main_caller;

class Route : public ::testing::Test {
 protected:
  // Joins the parts the program normally joins at start: a recording host in place of a real
  // window, and the real command table as the handler for names that are not plug-in commands.
  void SetUp() override {
    shell::set_host(&host_);
    shell::set_command_handler(dispatch::dispatch_command);
    // No desktop in unit tests: nothing may reach a real session bus or display.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::unsetenv("DISPLAY");
  }
  // `host_` is destroyed with the fixture, so the shell must let go of its address first.
  void TearDown() override { shell::set_host(nullptr); }
  // Its `window` member is not set to true here, unlike in the window_chrome test, and the
  // set_size rows expect "window not found".
  bridge_test::RecordingHost host_;
};

TEST_F(Route, AnswersEachKindOfInvocationExactly) {
  struct Case {
    const char* command;
    json args;
    bool ok;
    json value;
  };
  // The wording shows how far a call got. set_title stops at the gate, menu|append passes it but
  // has no implementation, and "app_quit " reaches the table and is not found, with its trailing
  // space kept in the text. The set_size row without a `value` still reports the window, so the
  // window is looked up before that argument is read.
  const Case cases[] = {
      {"no_such_command", json::object(), false, "Command no_such_command not found"},
      {"app_quit ", json::object(), false, "Command app_quit  not found"},
      {"offline_cancel", {{"trackId", "x"}}, true, nullptr},
      {"plugin:window|set_title", {{"value", "x"}}, false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:updater|check", json::object(), false, "plugin updater not found"},
      {"plugin:menu|append", json::object(), false, "Command plugin:menu|append is not supported by this program"},
      {"plugin:os|platform", json::object(), true, "linux"},
      {"plugin:notification|is_permission_granted", json::object(), true, true},
      {"plugin:notification|request_permission", json::object(), true, "granted"},
      {"plugin:event|listen", {{"event", "quorvane://navigate"}, {"handler", 3}}, true, 3},
      {"plugin:event|listen", {{"event", "quorvane navigate"}, {"handler", 3}}, false,
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {"plugin:event|listen", json::object(), false,
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"plugin:event|unlisten", {{"event", "offline://progress"}, {"eventId", 3}}, true, nullptr},
      {"plugin:event|emit", {{"event", "quorvane:ping"}, {"payload", {{"a", 1}}}}, true, nullptr},
      {"plugin:window|set_size", {{"value", {{"type", "Logical"}, {"width", 1}, {"height", 1}}}}, false,
       "window not found"},
      {"plugin:window|set_size", {{"label", "other"}}, false, "window not found"},
      {"plugin:opener|open_url", {{"url", "http://discord.com/x"}}, false,
       "Not allowed to open url http://discord.com/x"},
      {"plugin:opener|open_url", {{"url", "https://discord.com.evil.net/"}}, false,
       "Not allowed to open url https://discord.com.evil.net/"},
      {"plugin:opener|open_url", {{"url", 5}}, false,
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"plugin:deep-link|get_current", json::object(), true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto [inv, record] = invocation(c.command, c.args);
    // The invocation is moved away and must not be used afterwards. Its answers are still readable
    // through the record, which is held separately.
    shell::handle_invocation(std::move(inv), main_caller());
    ASSERT_EQ(record->answers.size(), 1u);
    EXPECT_EQ(record->answers[0].ok, c.ok);
    EXPECT_EQ(record->answers[0].value, c.value);
  }
  // Of all the rows only the emit one hands an event to the host. Listening, unlistening and the
  // refused calls leave no trace there.
  ASSERT_EQ(host_.events.size(), 1u);
  EXPECT_EQ(host_.events[0].first, "quorvane:ping");
  EXPECT_EQ(host_.events[0].second, json({{"a", 1}}));
}

TEST_F(Route, AnOutsidePageReachesNoCommand) {
  const shell::gate::Caller remote{"main", "https://evil.example/", true, true};
  // Covers a program command, a granted plug-in command and a name that does not exist. All get
  // the same refusal, because the caller is judged before the name is looked up, so the page
  // cannot learn which names exist.
  for (const char* command : {"auth_access_token", "offline_directory", "plugin:event|listen", "no_such"}) {
    auto [inv, record] = invocation(command, json::object());
    shell::handle_invocation(std::move(inv), remote);
    ASSERT_EQ(record->answers.size(), 1u);
    EXPECT_FALSE(record->answers[0].ok);
    EXPECT_EQ(record->answers[0].value, std::string("Command ") + command + " not allowed by ACL");
  }
}

// Random names and argument objects: nothing crashes and every invocation gets exactly one answer.
TEST_F(Route, ThousandsOfRandomInvocationsAreEachAnsweredOnce) {
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 rng(20240611);
  // Returns a reference to a random element. The container must not be empty, since `size() - 1`
  // would then wrap round to the largest value.
  auto pick = [&](auto& v) -> decltype(auto) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)]; };
  std::vector<std::string> names;
  for (const auto& c : dispatch::commands()) names.emplace_back(c.name);
  for (const auto& g : config::plugin_grants()) {
    for (auto c : g.commands) {
      std::string name = "plugin:" + std::string(g.plugin) + "|" + std::string(c);
      // Commands with effects outside the process (a browser, a notification, a restart).
      if (name == "plugin:opener|open_url" || name == "plugin:process|restart" ||
          name == "plugin:notification|notify" || name == "plugin:notification|show") {
        continue;
      }
      names.push_back(name);
    }
  }
  // Adds malformed plug-in names, the empty name and some that the gate refuses, which the two
  // real lists above cannot supply.
  for (const char* extra : {"", "plugin:", "plugin:|", "plugin:window|", "|", "app_quit", "auth_status",
                            "offline_download", "plugin:updater|install", "plugin:window|set_title"}) {
    names.emplace_back(extra);
  }
  // Mostly real argument names, so that some random calls get past the missing-key check and reach
  // the type conversions.
  const std::vector<std::string> keys = {"trackId", "event", "handler", "eventId", "payload", "value", "label",
                                         "fileName", "bytes", "target", "options", "enter", "x", "kind",
                                         "width", "title", "url"};
  std::function<json(int)> random_value = [&](int depth) -> json {
    // Below depth 2 only the cases 0 to 5 can be drawn, and none of them nests, so the recursion
    // ends. Starting from depth 0, at most three containers lie inside one another.
    switch (std::uniform_int_distribution<int>(0, depth > 2 ? 5 : 7)(rng)) {
      case 0: return nullptr;
      case 1: return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
      case 2: return std::uniform_int_distribution<std::int64_t>(INT64_MIN, INT64_MAX)(rng);
      case 3: return std::uniform_real_distribution<double>(-1e30, 1e30)(rng);
      // Repeats one printable character 1 to 12 times. The code runs from 32 to 126, as 95 values
      // are added to the space.
      case 4: return std::string(1 + rng() % 12, static_cast<char>(' ' + rng() % 95));
      case 5: return pick(keys) + "://" + std::to_string(rng() % 100);
      case 6: {
        json a = json::array();
        for (int i = 0, n = rng() % 5; i < n; ++i) a.push_back(random_value(depth + 1));
        return a;
      }
      default: {
        json o = json::object();
        // A key drawn twice overwrites its earlier value, so the object can end up with fewer than
        // n entries.
        for (int i = 0, n = rng() % 5; i < n; ++i) o[pick(keys)] = random_value(depth + 1);
        if (rng() % 3 == 0) o["type"] = rng() % 2 ? "Logical" : "Physical";
        return o;
      }
    }
  };
  // The normal caller is listed three times out of six, so about half the calls get past the
  // caller check. The others have a foreign page, another window label or a subframe.
  const shell::gate::Caller callers[] = {main_caller(), main_caller(), main_caller(),
                                         {"main", "https://x.example/", true, true},
                                         {"other", "shell://localhost/", true, true},
                                         {"main", "shell://localhost/", false, true}};
  std::vector<std::shared_ptr<bridge_test::Record>> records;
  for (int i = 0; i < 6000; ++i) {
    std::string name = pick(names);
    // A quarter of the names get one byte replaced by any of the 256 values, so names that are not
    // valid UTF-8 or contain a zero byte also have to be answered.
    if (rng() % 4 == 0 && !name.empty()) name[rng() % name.size()] = static_cast<char>(rng() % 256);
    json args = rng() % 10 == 0 ? random_value(0) : json::object();
    // Needed because about one call in ten carries an arbitrary value, and setting a string key on
    // a JSON array or number would throw.
    if (args.is_object()) {
      for (int k = 0, n = rng() % 4; k < n; ++k) args[pick(keys)] = random_value(1);
    }
    auto [inv, record] = invocation(name, args);
    shell::handle_invocation(std::move(inv), callers[rng() % std::size(callers)]);
    records.push_back(record);
  }
  // Async commands answer later, so the test first waits for one answer from each invocation, then
  // pauses briefly so that a wrong second answer could still arrive before the count.
  for (auto& r : records) {
    ASSERT_TRUE(r->first.recv_for(std::chrono::seconds(10)).has_value());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& r : records) {
    // A worker may still be adding to this list, so it is read under the record's lock.
    std::lock_guard lock(r->m);
    EXPECT_EQ(r->answers.size(), 1u);
  }
}

// A token containing a quote must appear escaped in the script, or it would end the string literal
// early. The placeholder must not remain anywhere in the text.
TEST(BridgeScript, CarriesTheTokenAsAJsonString) {
  std::string script = shell::bridge_script("ab\"c");
  EXPECT_NE(script.find("const TOKEN = \"ab\\\"c\";"), std::string::npos);
  EXPECT_EQ(script.find("__TOKEN__"), std::string::npos);
}

}  // namespace
