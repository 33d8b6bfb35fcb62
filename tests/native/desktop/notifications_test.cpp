// Inbox items, the path rule, the id map of shown notifications and what an answer of the server does.
#include <gtest/gtest.h>

#include "desktop_notify/notify.h"
#include "notifications/notifications.h"

namespace {

using json = nlohmann::json;
using notifications::Delivered;

// Gives back the reader's error text, or an empty string when the value is accepted, so a bad
// value that slips through fails against its expected reason.
std::string delivered_reason(const json& v) {
  try {
    jsonread::read<Delivered>(v);
    return "";
  } catch (const jsonread::Error& e) {
    return e.reason;
  }
}

TEST(DeliveredReader, ObjectsAndArraysOfFourTexts) {
  const json good = {{"id", "n1"}, {"title", "T"}, {"body", "B"}, {"path", "/track/x"}};
  EXPECT_EQ(jsonread::read<Delivered>(good), (Delivered{"n1", "T", "B", "/track/x"}));
  EXPECT_EQ(jsonread::read<Delivered>(json::array({"n1", "T", "B", "/p"})), (Delivered{"n1", "T", "B", "/p"}));
  json extra = good;
  // Unknown keys are ignored and key names are matched by case: a null taken for "path" would be
  // rejected.
  extra["seq"] = 5;
  extra["Path"] = nullptr;
  EXPECT_EQ(jsonread::read<Delivered>(extra), (Delivered{"n1", "T", "B", "/track/x"}));
  EXPECT_EQ(jsonread::read<Delivered>(json{{"id", ""}, {"title", ""}, {"body", ""}, {"path", ""}}), Delivered{});

  // Copies the good item and changes one key. A discarded value means removal, because null is
  // itself a tested value and has to stay distinct from a missing key.
  auto with = [&](const char* key, json value) {
    json v = good;
    if (value.is_discarded()) v.erase(key);
    else v[key] = std::move(value);
    return v;
  };
  // Reasons are compared whole, so their wording is part of the contract. The array form is read
  // by position and needs exactly four elements.
  const std::vector<std::pair<json, std::string>> bad = {
      {with("path", nullptr), "invalid type: null, expected a string"},
      {with("path", json(json::value_t::discarded)), "missing field `path`"},
      {with("id", 5), "invalid type: integer `5`, expected a string"},
      {json::array({"a", "b", "c"}), "invalid length 3, expected struct Delivered with 4 elements"},
      {json::array({"a", "b", "c", "d", "e"}), "invalid length 5, expected fewer elements in array"},
      {json::array({"a", "b", "c", 4}), "invalid type: integer `4`, expected a string"},
      {"n1", "invalid type: string \"n1\", expected struct Delivered"},
      {7, "invalid type: integer `7`, expected struct Delivered"},
      {nullptr, "invalid type: null, expected struct Delivered"},
  };
  for (const auto& [value, expected] : bad) EXPECT_EQ(delivered_reason(value), expected) << value.dump();
}

TEST(IsOpenable, FollowsThePathRule) {
  const std::string id200(200, 'a');
  // /blend works bare or with an id, while /import and /capsule take no id. An id may have 200
  // characters but not 201, and dots are ordinary characters, so /artist/.. passes.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/blend", true},          {"/import", true},          {"/capsule", true},
      {"/track/abc", true},      {"/jam/a.b_c-D", true},     {"/user/u1", true},
      {"/blend/b1", true},       {"/album/x", true},         {"/artist/x", true},
      {"/playlist/" + id200, true}, {"/playlist/" + id200 + "a", false},
      {"/artist/..", true},      {"/", false},               {"", false},
      {"/blend/", false},        {"/import/", false},        {"/capsule/", false},
      {"/import/x", false},      {"/capsule/x", false},      {"/track/", false},
      {"/track/a/", false},      {"/track/a/b", false},      {"track/abc", false},
      {"//track/abc", false},    {"/Track/abc", false},      {"/home", false},
      {"/track/a%20b", false},   {"/track/a?b", false},      {"/track/a#b", false},
      {"/track/a+b", false},     {"/track/a b", false},      {"/track/caf\xC3\xA9", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(notifications::is_openable(path), expected) << path;
}

TEST(ShownPaths, KeepsTheNewest200AndAnswersEachIdOnce) {
  notifications::ShownPaths paths;
  // One more than the capacity, so adding 201 pushes out id 1 and leaves 2 to 201.
  for (std::uint32_t id = 1; id <= 201; ++id) paths.add(id, "/track/t" + std::to_string(id));
  EXPECT_EQ(paths.size(), 200u);
  EXPECT_EQ(paths.take(1), std::nullopt);  // the oldest went
  EXPECT_EQ(paths.take(2), "/track/t2");
  EXPECT_EQ(paths.take(2), std::nullopt);  // answered once
  EXPECT_EQ(paths.size(), 199u);
  // Closed ids leave room; many closings never grow it past its capacity.
  for (std::uint32_t id = 1000; id < 3000; ++id) {
    // Odd ids are taken back at once, even ones stay. From 199 entries, 1000 fills the map to 200;
    // after that each odd add pushes out the oldest entry and its take brings the count back to
    // 199.
    paths.add(id, "/p");
    if (id % 2) paths.take(id);
  }
  EXPECT_EQ(paths.size(), 199u);  // the last one was closed again
  EXPECT_EQ(paths.take(2998), "/p");
  // Adding 2999 pushed out 2600, so the 199 entries left were the even ids from 2602 to 2998.
  EXPECT_EQ(paths.take(2600), std::nullopt);  // beyond the newest 200
}

TEST(NotificationAction, OnlyTheDefaultActionOpensAndFocuses) {
  using notifications::Response;
  struct Case {
    Response response;
    std::string path;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {Response::default_action, "/track/abc", {"open /track/abc", "focus"}},
      {Response::default_action, "/nowhere/x/y", {"focus"}},
      {Response::default_action, "", {"focus"}},
      {Response::other_action, "/track/abc", {}},
      {Response::closed, "/track/abc", {}},
  };
  for (const auto& c : cases) {
    // Both callbacks write to one log, so the comparison also checks that the path is opened
    // before the focus.
    std::vector<std::string> log;
    notifications::handle_notification_action(
        c.response, c.path, [&](std::string p) { log.push_back("open " + p); }, [&] { log.push_back("focus"); });
    EXPECT_EQ(log, c.log) << c.path;
  }
}

TEST(NotificationBody, IsEscapedOnlyForServersThatReadMarkup) {
  const std::string body = "<b>Tom & Jerry</b> <a href=\"x\">x</a>";
  EXPECT_EQ(desktop_notify::body_for(body, false), body);
  // Ampersands must not be replaced after the angle brackets, or the &lt; just written would turn
  // into &amp;lt;. Double quotes stay as they are.
  EXPECT_EQ(desktop_notify::body_for(body, true), "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &lt;a href=\"x\"&gt;x&lt;/a&gt;");
}

}  // namespace
