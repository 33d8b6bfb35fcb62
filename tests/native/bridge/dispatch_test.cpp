// The dispatcher: selection by exact name, argument conversion and its texts, sync and async modes.
#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "bridge/support.h"

namespace {

using bridge_test::invocation;
using bridge_test::json;
using bridge_test::wait_answer;
using dispatch::Call;
using dispatch::command;
using dispatch::Mode;

// One expected outcome. `handled` is what the dispatcher should return for the name. When it is
// false the loop over the real table stops there, so `ok` and `value` in such rows are only
// fillers.
struct Case {
  const char* name;
  json args;
  bool handled;
  bool ok;
  json value;
};

// The real table, with the local data directory in a temporary folder.
class RealTable : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so a test may unset XDG_DATA_HOME without affecting the
  // next one. The process id in the folder name keeps test processes running at the same time out
  // of each other's data.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("dispatch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

// The rows share one data directory and run from top to bottom. The check after the loop relies on
// the offline_free_bytes row having run.
TEST_F(RealTable, AnswersAndRejectsWithTheExactTexts) {
  const std::string dir = (root_ / "in.quorvane.desktop" / "offline").string();
  // Arguments are written as `json::object()` where there are none, because an empty `{}` would
  // become JSON null. A nested pair such as `{{"trackId", "t1"}}` becomes the object
  // {"trackId":"t1"}. Keys the command does not know are ignored, while a key in the wrong case,
  // "TrackId", counts as missing.
  const Case cases[] = {
      {"offline_directory", json::object(), true, true, dir},
      {"offline_directory", {{"unused", 1}}, true, true, dir},
      {"offline_free_bytes", json::object(), true, true, nullptr},
      {"offline_cancel", {{"trackId", "t1"}}, true, true, nullptr},
      {"offline_cancel", {{"trackId", "t1"}, {"other", [] { return json::array(); }()}}, true, true, nullptr},
      {"offline_cancel", json::object(), true, false,
       "invalid args `trackId` for command `offline_cancel`: command offline_cancel missing required key trackId"},
      {"offline_cancel", {{"trackId", nullptr}}, true, false,
       "invalid args `trackId` for command `offline_cancel`: invalid type: null, expected a string"},
      {"offline_cancel", {{"trackId", 5}}, true, false,
       "invalid args `trackId` for command `offline_cancel`: invalid type: integer `5`, expected a string"},
      {"offline_cancel", {{"TrackId", "x"}}, true, false,
       "invalid args `trackId` for command `offline_cancel`: command offline_cancel missing required key trackId"},
      // Arguments that are not an object have no keys.
      {"offline_cancel", json::array({"t1"}), true, false,
       "invalid args `trackId` for command `offline_cancel`: command offline_cancel missing required key trackId"},
      // The window rows reject a mistyped or missing argument before the window is touched.
      {"window_set_fullscreen", {{"enter", "true"}}, true, false,
       "invalid args `enter` for command `window_set_fullscreen`: invalid type: string \"true\", expected a boolean"},
      {"window_set_fullscreen", json::object(), true, false,
       "invalid args `enter` for command `window_set_fullscreen`: command window_set_fullscreen missing required "
       "key enter"},
      // Not commands: exact, case-sensitive names only.
      {"offline_cancel ", {{"trackId", "t"}}, false, false, nullptr},
      {"Offline_cancel", {{"trackId", "t"}}, false, false, nullptr},
      {"offline", json::object(), false, false, nullptr},
      {"app_quit ", json::object(), false, false, nullptr},
      {"App_quit", json::object(), false, false, nullptr},
      {"app", json::object(), false, false, nullptr},
      {"", json::object(), false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [inv, record] = invocation(c.name, c.args);
    bool handled = dispatch::dispatch_command(inv);
    EXPECT_EQ(handled, c.handled);
    // For a name outside the table the dispatcher must return false and leave the resolver
    // untouched, so that its caller can still give the single not-found answer.
    if (!c.handled) {
      EXPECT_FALSE(inv.resolver.answered());
      continue;
    }
    // Sync commands answer before the dispatcher returns.
    ASSERT_EQ(record->answers.size(), 1u);
    EXPECT_EQ(record->answers[0].ok, c.ok);
    EXPECT_EQ(record->answers[0].value, c.value);
  }
  // offline_directory never creates the directory; offline_free_bytes does.
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// With both XDG_DATA_HOME and HOME gone there is no place to derive a data folder from. The two
// commands differ here: offline_directory fails with a record, offline_free_bytes succeeds with
// null.
TEST_F(RealTable, OfflineDirectoryFailsWithTheFailureRecordWithoutADataDirectory) {
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Copied into a string because the pointer from getenv may no longer be valid once the
  // environment changes. A HOME that was not set becomes "" here, and the last line then leaves it
  // unset.
  std::string saved = home ? home : "";
  ::unsetenv("HOME");
  auto [inv, record] = invocation("offline_directory", json::object());
  EXPECT_TRUE(dispatch::dispatch_command(inv));
  ASSERT_EQ(record->answers.size(), 1u);
  EXPECT_FALSE(record->answers[0].ok);
  // Comparing the dumped text shows that the failure is an object rather than a plain message, and
  // also fixes its key order and the exact message.
  EXPECT_EQ(record->answers[0].value.dump(),
            R"({"code":"unavailable","message":"The app's data folder is unavailable."})");
  auto [inv2, record2] = invocation("offline_free_bytes", json::object());
  EXPECT_TRUE(dispatch::dispatch_command(inv2));
  // `at(0)` throws when there is no answer, which the test framework reports as a failure, so no
  // size check is needed first.
  EXPECT_TRUE(record2->answers.at(0).ok);
  EXPECT_EQ(record2->answers.at(0).value, nullptr);
  if (!saved.empty()) ::setenv("HOME", saved.c_str(), 1);
}

// window_chrome reads background before dark: the first failing argument in that order is named, and
// the colour is read but changes nothing.
TEST(ShippedTable, WindowChromeReadsBackgroundBeforeDark) {
  // The host is a local object registered by address. The last line of the test unregisters it
  // before it goes out of scope, so later tests do not reach a dead object.
  bridge_test::RecordingHost host;
  host.window = true;
  shell::set_host(&host);
  // Shared start of the texts that blame `background`. The last row writes out its own text
  // because there `background` converts and `dark` is the missing one.
  const std::string ch = "invalid args `background` for command `window_chrome`: ";
  // Each colour part must fit 0 to 255: 255 and 0 convert, 256 and -2 are value errors, and 2.5 is
  // a type error. Too few and too many elements have different texts. The row that writes `dark`
  // first still gets `background` named, so the order comes from the command's own argument list
  // and not from the caller's object.
  const Case cases[] = {
      {"window_chrome", {{"background", {1, 2, 3}}, {"dark", true}}, true, true, nullptr},
      {"window_chrome", {{"background", {255, 255, 255}}, {"dark", false}}, true, true, nullptr},
      // Nothing given: the first argument, background, is named.
      {"window_chrome", json::object(), true, false,
       ch + "command window_chrome missing required key background"},
      {"window_chrome", {{"background", {1, 2}}, {"dark", true}}, true, false,
       ch + "invalid length 2, expected an array of length 3"},
      {"window_chrome", {{"background", {1, 2, 3, 4}}, {"dark", true}}, true, false,
       ch + "invalid length 4, expected fewer elements in array"},
      {"window_chrome", {{"background", {1, 256, 3}}, {"dark", true}}, true, false,
       ch + "invalid value: integer `256`, expected u8"},
      {"window_chrome", {{"background", {1, -2, 3}}, {"dark", true}}, true, false,
       ch + "invalid value: integer `-2`, expected u8"},
      {"window_chrome", {{"background", {1, 2.5, 3}}, {"dark", true}}, true, false,
       ch + "invalid type: floating point `2.5`, expected u8"},
      {"window_chrome", {{"background", "#fff"}, {"dark", true}}, true, false,
       ch + "invalid type: string \"#fff\", expected an array of length 3"},
      {"window_chrome", {{"background", {{"r", 1}}}, {"dark", true}}, true, false,
       ch + "invalid type: map, expected an array of length 3"},
      // Both arguments wrong: the first one in column order is named.
      {"window_chrome", {{"dark", "no"}, {"background", nullptr}}, true, false,
       ch + "invalid type: null, expected an array of length 3"},
      {"window_chrome", {{"background", {0, 0, 0}}}, true, false,
       "invalid args `dark` for command `window_chrome`: command window_chrome missing required key dark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // The host is shared by all rows and its list keeps growing, so each row is measured against
    // the length before its own call.
    const size_t themes = host.themes.size();
    auto [inv, record] = invocation(c.name, c.args);
    ASSERT_TRUE(dispatch::dispatch_command(inv));
    ASSERT_EQ(record->answers.size(), 1u);
    EXPECT_EQ(record->answers[0].ok, c.ok);
    EXPECT_EQ(record->answers[0].value, c.value);
    if (c.ok) {
      // A successful call adds exactly one theme, and that theme is the value of `dark`. Two
      // successful rows therefore leave two entries, whatever colours they passed.
      ASSERT_EQ(host.themes.size(), themes + 1);
      EXPECT_EQ(host.themes.back(), c.args["dark"].get<bool>());
    } else {
      EXPECT_EQ(host.themes.size(), themes) << "the theme changes only when every argument converts";
    }
  }
  shell::set_host(nullptr);
}

// A table of its own for the conversions every row shares and for the async mode.
std::vector<dispatch::Command> test_table(std::atomic<int>& ran) {
  // The bodies hold `ran` by reference, so the caller's counter must outlive the table and any
  // async body still running. The key list of each row matches the template types by position:
  // "fileName" is read as the string and "bytes" as the 64-bit number.
  return {
      command<bool>("window_set_fullscreen", Mode::sync, {"enter"},
                    [&ran](const Call&, bool) {
                      // The counter is atomic because the async bodies below increment it away
                      // from the test's own thread.
                      ++ran;
                      return dispatch::ok();
                    }),
      command<std::string, std::uint64_t>("offline_verify", Mode::async, {"fileName", "bytes"},
                                          [&ran](const Call& call, std::string name, std::uint64_t bytes) {
                                            ++ran;
                                            // Echoes both converted arguments and the calling
                                            // window's label as a three-element array, so one
                                            // comparison shows that nothing was lost or swapped on
                                            // the way to the body.
                                            return dispatch::ok(json{name, bytes, call.window});
                                          }),
      command<>("auth_status", Mode::async, {},
                [&ran](const Call&) {
                  ++ran;
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  return dispatch::fail("Sign in failed.");
                }),
  };
}

TEST(Dispatch, ConvertsArgumentsInColumnOrderAndTheFirstFailureDecides) {
  std::atomic<int> ran{0};
  auto table = test_table(ran);
  const std::string fs = "invalid args `enter` for command `window_set_fullscreen`: ";
  // Nothing is coerced to a boolean: "yes" and 1 are both refused, each with the kind of value
  // that was found.
  const Case cases[] = {
      {"window_set_fullscreen", {{"enter", true}}, true, true, nullptr},
      {"window_set_fullscreen", {{"enter", "yes"}}, true, false,
       fs + "invalid type: string \"yes\", expected a boolean"},
      {"window_set_fullscreen", {{"enter", 1}}, true, false, fs + "invalid type: integer `1`, expected a boolean"},
      {"window_set_fullscreen", json::object(), true, false,
       fs + "command window_set_fullscreen missing required key enter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    int before = ran;
    auto [inv, record] = invocation(c.name, c.args);
    // `dispatch_in` searches the table it is given, so the name window_set_fullscreen runs the
    // counting body above and touches no window.
    ASSERT_TRUE(dispatch::dispatch_in(table, inv));
    ASSERT_EQ(record->answers.size(), 1u);
    EXPECT_EQ(record->answers[0].ok, c.ok);
    EXPECT_EQ(record->answers[0].value, c.value);
    // The command is sync, so its count is final when the dispatcher returns. A converting row
    // gives a difference of 1 and a failing row 0.
    EXPECT_EQ(ran - before, c.ok ? 1 : 0) << "the body runs only when every argument converts";
  }
}

TEST(Dispatch, AsyncCommandsConvertAndAnswerOnAWorkerThread) {
  std::atomic<int> ran{0};
  auto table = test_table(ran);
  const std::string ve = "invalid args `bytes` for command `offline_verify`: ";
  // 18446744073709551615 is the largest unsigned 64-bit value and must come back digit for digit,
  // which a detour through a double would not allow. -1 is an integer outside the range, so it is
  // a value error, while 1e20 is stored as floating point and so fails by type. With both
  // arguments wrong, `fileName` is named because it is read first.
  const Case cases[] = {
      {"offline_verify", {{"fileName", "a.audio"}, {"bytes", 18446744073709551615ull}}, true, true,
       json{"a.audio", 18446744073709551615ull, "main"}},
      {"offline_verify", {{"fileName", "a.audio"}, {"bytes", -1}}, true, false,
       ve + "invalid value: integer `-1`, expected u64"},
      {"offline_verify", {{"fileName", "a.audio"}, {"bytes", 1e20}}, true, false,
       ve + "invalid type: floating point `1e+20`, expected u64"},
      {"offline_verify", {{"fileName", "a.audio"}, {"bytes", "12"}}, true, false,
       ve + "invalid type: string \"12\", expected u64"},
      {"offline_verify", {{"fileName", 7}, {"bytes", -1}}, true, false,
       "invalid args `fileName` for command `offline_verify`: invalid type: integer `7`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto [inv, record] = invocation(c.name, c.args);
    ASSERT_TRUE(dispatch::dispatch_in(table, inv));
    // The answer may arrive after the dispatcher has returned, so the test has to wait for it.
    // Reading `answers` straight away could find the list still empty.
    auto answer = wait_answer(record);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.value, c.value);
  }
}

TEST(Dispatch, TwoAsyncInvocationsTogetherAreAnsweredIndependentlyOnce) {
  std::atomic<int> ran{0};
  // The command waits until both invocations were dispatched, so "not answered yet" does not depend
  // on how fast the machine is.
  std::promise<void> release;
  // A shared future can be copied into the command's closure and waited on by several bodies at
  // once, which a plain future does not allow.
  std::shared_future<void> released = release.get_future().share();
  std::vector<dispatch::Command> table = {
      command<>("auth_status", Mode::async, {},
                [&ran, released](const Call&) {
                  ++ran;
                  // Blocks until the test releases it. If the dispatcher ran an async body on the
                  // calling thread, the first dispatch below would never return, since the release
                  // comes after both.
                  released.wait();
                  return dispatch::fail("Sign in failed.");
                }),
  };
  auto [a, ra] = invocation("auth_status", json::object());
  auto [b, rb] = invocation("auth_status", json::object());
  auto main_thread = std::this_thread::get_id();
  ASSERT_TRUE(dispatch::dispatch_in(table, a));
  ASSERT_TRUE(dispatch::dispatch_in(table, b));
  // Neither has answered yet: the dispatcher returned at once.
  EXPECT_TRUE(ra->answers.empty() && rb->answers.empty());
  // One release wakes both bodies. It has to come after the check that neither has answered, or
  // that check would depend on timing.
  release.set_value();
  EXPECT_EQ(wait_answer(ra).value, "Sign in failed.");
  EXPECT_EQ(wait_answer(rb).value, "Sign in failed.");
  // Gives a wrongly repeated answer time to arrive, because the counts below would otherwise be
  // taken right after the first one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ra->answers.size(), 1u);
  EXPECT_EQ(rb->answers.size(), 1u);
  EXPECT_EQ(ran, 2);
  (void)main_thread;
}

TEST(JsonRead, RecordsReadFromObjectsAndArraysWithFieldReasons) {
  struct NowPlaying {
    std::string title;
    std::optional<std::string> album;
    bool playing;
  };
  auto read = [](const json& v) {
    // The struct name and the field count are used in the error texts. A two-element array gives
    // "expected struct NowPlaying with 3 elements".
    jsonread::Record r(v, "NowPlaying", 3);
    NowPlaying n;
    // In an object a field is found by its key, in an array by the order of these calls:
    // ["t","a",false] gives title "t", album "a" and playing false. Reordering the calls would
    // change how arrays are read.
    n.title = r.field<std::string>("title");
    n.album = r.field<std::optional<std::string>>("album");
    n.playing = r.field<bool>("isPlaying");
    return n;
  };
  // Turns a read into comparable text: the reason carried by the thrown error, or "ok" when all
  // fields convert.
  auto reason = [&](const json& v) {
    try {
      read(v);
      return std::string("ok");
    } catch (const jsonread::Error& e) {
      return e.reason;
    }
  };
  // An optional field may be absent or null without an error, and an unknown key such as "x" is
  // skipped. A missing `title` fails, because its type is not optional.
  EXPECT_EQ(read({{"title", "t"}, {"isPlaying", true}}).album, std::nullopt);
  EXPECT_EQ(read({{"title", "t"}, {"album", nullptr}, {"isPlaying", true}, {"x", 1}}).title, "t");
  EXPECT_EQ(read(json::array({"t", "a", false})).album, "a");
  EXPECT_EQ(reason({{"isPlaying", true}}), "missing field `title`");
  EXPECT_EQ(reason({{"title", "t"}, {"isPlaying", "yes"}}), "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(reason(json::array({"t", "a"})), "invalid length 2, expected struct NowPlaying with 3 elements");
  EXPECT_EQ(reason(json::array({"t", "a", true, 1})), "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(reason("t"), "invalid type: string \"t\", expected struct NowPlaying");
  EXPECT_EQ(reason(true), "invalid type: boolean `true`, expected struct NowPlaying");
  // The input has five characters: a, a quote, b, a backslash and a newline. The last two and the
  // quote appear escaped, so the text stays on one line.
  EXPECT_EQ(jsonread::describe("a\"b\\\n"), "string \"a\\\"b\\\\\\n\"");
  // A whole floating-point number keeps its ".0", which tells it apart from the integer 3 in a
  // message.
  EXPECT_EQ(jsonread::describe(3.0), "floating point `3.0`");
}

}  // namespace
