// The inbox poller: its file and answer readers, and a run of cycles against a fake service, token
// source and clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "notifications/poller.h"

namespace {

using json = nlohmann::json;
using notifications::Page;
using notifications::Progress;
namespace fs = std::filesystem;

TEST(ProgressReader, ReadsStrictlyAndWritesCompactly) {
  struct Case {
    std::string text;
    std::optional<Progress> progress;
  };
  // An empty optional means the whole text is refused. A missing cursor reads like null, but
  // "shown" is required. The cursor has to be written as an integer that fits 64 signed bits:
  // 9223372036854775807 passes, one more does not, and neither do 1.0 or 1e3. Unknown keys are
  // ignored, repeated known ones are not.
  const std::vector<Case> cases = {
      {R"({"cursor":12,"shown":["a","b"]})", Progress{12, {"a", "b"}}},
      {R"( { "shown" : [], "cursor" : null } )", Progress{}},
      {R"({"shown":["a"]})", Progress{std::nullopt, {"a"}}},
      {R"({"cursor":-3,"shown":[],"extra":{"x":1}})", Progress{-3, {}}},
      {R"([7,["x"]])", Progress{7, {"x"}}},
      {R"({"cursor":9223372036854775807,"shown":[]})", Progress{INT64_MAX, {}}},
      {R"({"cursor":9223372036854775808,"shown":[]})", std::nullopt},
      {R"({"cursor":12})", std::nullopt},
      {R"({"cursor":1.5,"shown":[]})", std::nullopt},
      {R"({"cursor":1.0,"shown":[]})", std::nullopt},
      {R"({"cursor":1e3,"shown":[]})", std::nullopt},
      {R"({"cursor":"12","shown":[]})", std::nullopt},
      {R"({"cursor":1,"cursor":2,"shown":[]})", std::nullopt},
      {R"({"cursor":1,"shown":[],"shown":[]})", std::nullopt},
      {R"({"cursor":1,"shown":[3]})", std::nullopt},
      {R"({"cursor":1,"shown":[]} x)", std::nullopt},
      {R"([7])", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Progress::from_text(c.text), c.progress) << c.text;
  EXPECT_EQ((Progress{12, {"a", "b"}}).to_text(), R"({"cursor":12,"shown":["a","b"]})");
  // The missing cursor is written as null, which the reader takes back as no cursor.
  EXPECT_EQ(Progress{}.to_text(), R"({"cursor":null,"shown":[]})");
}

TEST(PageReader, NeedsBothKeysAndAnIntegerCursor) {
  // The entries of the list are not checked at this stage, so 1, "x" and null pass; one malformed
  // entry must not cost the whole page. Unlike in the progress file, a null cursor is refused
  // here.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"notifications":[],"cursor":5})", true},
      {R"({"cursor":5,"notifications":[1,"x",null],"more":true})", true},
      {R"([[],5])", true},
      {R"({"notifications":[],"cursor":null})", false},
      {R"({"notifications":[]})", false},
      {R"({"cursor":5})", false},
      {R"({"notifications":{},"cursor":5})", false},
      {R"({"notifications":[],"cursor":5.5})", false},
      {R"({"notifications":[],"cursor":5} [])", false},
      {R"({"notifications":[],"cursor":5,"cursor":6})", false},
      {R"([[],5,1])", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(Page::from_text(text).has_value(), ok) << text;
  // A negative cursor is still a valid page; raising it to zero happens later, in the poll.
  auto page = Page::from_text(R"({"notifications":[{"id":"a"}],"cursor":-4})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->cursor, -4);
  EXPECT_EQ(page->notifications.size(), 1u);
}

TEST(InboxQuery, StaysTenThousandBehindTheCursor) {
  EXPECT_EQ(notifications::inbox_query(std::nullopt), "");
  // 10500 - 10000 = 500. Cursors below 10000 would give a negative start, so the result stops at
  // 0. Having no cursor is different from cursor 0: it sends no query at all.
  EXPECT_EQ(notifications::inbox_query(10500), "?after=500");
  EXPECT_EQ(notifications::inbox_query(10000), "?after=0");
  EXPECT_EQ(notifications::inbox_query(500), "?after=0");
  EXPECT_EQ(notifications::inbox_query(0), "?after=0");
  EXPECT_EQ(notifications::inbox_query(-5), "?after=0");
}

json item(const std::string& id) {
  return {{"id", id}, {"title", "T " + id}, {"body", "B"}, {"path", "/track/" + id}};
}

// A fake inbox service: answers queued per cycle, and records each request.
struct Scenario {
  std::optional<std::string> token = "tok";
  std::vector<net::Result> answers;
  std::vector<net::Request> requests;
  std::vector<std::string> shown;
  // The callbacks hold a pointer to this scenario, so it has to outlive the returned deps and stay
  // where it is. In return, a token or answer changed between cycles is seen by the next one.
  notifications::PollDeps deps() {
    return {
        .token = [this] { return token; },
        .base_url = [] { return std::string("https://svc.test"); },
        .send =
            [this](net::Request r) {
              requests.push_back(r);
              // Each request uses up one queued answer, and front() needs a non-empty vector, so a
              // test has to queue an answer for every cycle that sends.
              net::Result a = answers.front();
              answers.erase(answers.begin());
              return a;
            },
        .show = [this](notifications::Delivered d) { shown.push_back(d.id); },
    };
  }
};

net::Result answer(int status, const std::string& body) { return net::Response{status, {}, body, "127.0.0.1"}; }
net::Result page(std::vector<json> items, std::int64_t cursor) {
  return answer(200, json{{"notifications", items}, {"cursor", cursor}}.dump());
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Poller, CyclesQueryShowSaveAndWait) {
  // The process id keeps test processes running at the same time out of each other's directory;
  // the removal clears what an earlier run may have left under the same id.
  const fs::path dir = fs::temp_directory_path() / ("poller-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Nothing here creates "sub", so the first save has to make the missing directories itself.
  const fs::path file = dir / "sub" / "notifications.json";
  Scenario s;
  auto deps = s.deps();
  Progress progress = Progress::load(file);  // no file yet
  EXPECT_EQ(progress, Progress{});
  using std::chrono::milliseconds;
  // Runs one cycle on the shared progress and gives the wait before the next one in milliseconds.
  // The blocks below build on each other's progress and file, so their order matters.
  auto step = [&] { return notifications::step(deps, progress, file).count(); };

  // Signed out: no request, 60 s, nothing saved.
  s.token = std::nullopt;
  EXPECT_EQ(step(), 60000);
  EXPECT_TRUE(s.requests.empty());
  EXPECT_FALSE(fs::exists(file));
  s.token = "tok";

  // The first answer: no query; none of it is shown or remembered, only its cursor; the file is written.
  s.answers = {page({item("h1"), item("h2"), json("bad"), item("h1")}, 10500)};
  EXPECT_EQ(step(), 15000);
  ASSERT_EQ(s.requests.size(), 1u);
  EXPECT_EQ(s.requests[0].method, "GET");
  EXPECT_EQ(s.requests[0].url, "https://svc.test/api/v1/push/inbox");
  EXPECT_EQ(s.requests[0].headers, (net::Headers{{"authorization", "Bearer tok"}}));
  EXPECT_EQ(s.requests[0].timeout, milliseconds(20000));
  EXPECT_FALSE(s.requests[0].remember_peer);
  EXPECT_TRUE(s.shown.empty());
  EXPECT_EQ(read_file(file), R"({"cursor":10500,"shown":[]})");

  // Failures: 204, 304, 401, a null cursor, trailing text, no answer. Nothing changes, 60 s each.
  s.requests.clear();
  s.answers = {answer(204, ""), answer(304, ""), answer(401, R"({"error":"x"})"),
               answer(200, R"({"notifications":[],"cursor":null})"), answer(200, R"({"notifications":[],"cursor":1} x)"),
               net::TransportError{"timed out"}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(step(), 60000);
  ASSERT_EQ(s.requests.size(), 6u);
  // The cursor is still 10500 after every failure, so each of the six requests asks from 500
  // again.
  for (const auto& r : s.requests) EXPECT_EQ(r.url.substr(r.url.find('?')), "?after=500") << r.url;
  EXPECT_EQ(read_file(file), R"({"cursor":10500,"shown":[]})");

  // New items are shown once, in order, and so is an entry of the first answer that comes again; the
  // cursor never moves back.
  s.requests.clear();
  // "h1" was in the first answer but never remembered, so it counts as new. The second "n1" is
  // dropped as a repeat, and the entry with only an id is skipped without being remembered. The
  // page's cursor, 10400, is below the stored 10500, which stays.
  s.answers = {page({item("h1"), item("n1"), item("n2"), item("n1"), json{{"id", "x"}}}, 10400)};
  EXPECT_EQ(step(), 15000);
  EXPECT_EQ(s.shown, (std::vector<std::string>{"h1", "n1", "n2"}));
  EXPECT_EQ(read_file(file), R"({"cursor":10500,"shown":["h1","n1","n2"]})");
  // Ids already remembered are not shown again.
  s.answers = {page({item("n2"), item("h1")}, 10500)};
  EXPECT_EQ(step(), 15000);
  EXPECT_EQ(s.shown.size(), 3u);
  // An empty list is a success and the cursor advances.
  s.answers = {page({}, 20000)};
  EXPECT_EQ(step(), 15000);
  // The query was built from the cursor before this answer, 10500; the new 20000 first shows in
  // the next request, as after=10000.
  EXPECT_EQ(s.requests.back().url, "https://svc.test/api/v1/push/inbox?after=500");
  EXPECT_EQ(read_file(file), R"({"cursor":20000,"shown":["h1","n1","n2"]})");

  // The cap: 200 ids, the oldest go first.
  std::vector<json> many;
  // With the three ids already remembered this makes 201, one over the cap, so "h1" falls out and
  // "n1" becomes the oldest.
  for (int i = 0; i < 198; ++i) many.push_back(item("m" + std::to_string(i)));
  s.answers = {page(many, 20001)};
  EXPECT_EQ(step(), 15000);
  EXPECT_EQ(s.requests.back().url, "https://svc.test/api/v1/push/inbox?after=10000");
  EXPECT_EQ(progress.shown.size(), 200u);
  EXPECT_EQ(progress.shown.front(), "n1");
  EXPECT_EQ(progress.shown.back(), "m197");
  // The cap limits what is remembered, not what is shown: all 198 items of the page went out.
  EXPECT_EQ(s.shown.size(), 3u + 198u);

  // A restart reads the file back; "h1" was forgotten, so it is shown when it comes again.
  Progress restarted = Progress::load(file);
  EXPECT_EQ(restarted, progress);
  s.shown.clear();
  s.answers = {page({item("n1"), item("h1")}, 20001)};
  EXPECT_EQ(notifications::step(deps, restarted, file).count(), 15000);
  EXPECT_EQ(s.shown, (std::vector<std::string>{"h1"}));

  // A corrupt file reads as the default: the next answer is a first answer again.
  std::ofstream(file) << R"({"cursor":1.5,"shown":[]})";
  EXPECT_EQ(Progress::load(file), Progress{});
  fs::remove_all(dir);
}

TEST(Poller, AFirstAnswerWithANegativeCursorStoresZero) {
  Scenario s;
  auto deps = s.deps();
  Progress progress;
  s.answers = {page({item("a")}, -5)};
  // Polling alone updates the progress in memory and reports success; it is given no file, so
  // saving is a separate step.
  EXPECT_TRUE(notifications::poll(deps, progress));
  // The stored cursor starts no lower than zero, so -5 becomes 0. It is now set, which means the
  // next answer no longer counts as the first.
  EXPECT_EQ(progress, (Progress{0, {}}));
  EXPECT_TRUE(s.shown.empty());
  // Without a path nothing is saved and nothing fails.
  progress.save(std::nullopt);
  EXPECT_EQ(Progress::load(std::nullopt), Progress{});
}

TEST(ProgressFile, IsReplacedWholeAndNeverWrittenThroughALink) {
  const fs::path dir = fs::temp_directory_path() / ("quorvane-progress-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "notifications.json", victim = dir / "victim";
  std::ofstream(victim) << "keep";
  // The progress path is now a link to another file. A save that opened the path and wrote to it
  // would follow the link and overwrite "keep".
  fs::create_symlink(victim, file);
  Progress{7, {"a"}}.save(file);
  // symlink_status looks at the path itself without following it. A plain is_regular_file(file)
  // would also be true if the link were still there, since its target is a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(Progress::load(file), (Progress{7, {"a"}}));
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  fs::remove_all(dir);
}

}  // namespace
