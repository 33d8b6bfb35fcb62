// Routing of "quorvane://" links: which links navigate, which are reported, which are ignored, and
// how navigation waits for the page.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/runtime.h"
#include "deep_link/deep_link.h"
#include "deep_link/fake_host.h"

namespace {

using testing_host::FakeHost;
using Strings = std::vector<std::string>;

TEST(Identifier, FollowsTheRule) {
  struct Case {
    std::string id;
    bool ok;
  };
  const std::vector<Case> cases{
      {"a1b2", true},           {"a.b_c-D9", true},       {std::string(200, 'x'), true}, {std::string(201, 'x'), false},
      {"", false},              {"a%20b", false},         {"a+b", false},                {"caf\xC3\xA9", false},
      {"a b", false},           {"a/b", false},           {"..", true},
  };
  for (const auto& c : cases) EXPECT_EQ(deep_link::is_identifier(c.id), c.ok) << c.id;
}

// What handle() does with one link before the page is ready: the host calls and the kept path.
struct LinkCase {
  std::string link;
  Strings calls;
  std::optional<std::string> pending;
};

TEST(Handle, RoutesEachLinkByHostAndFirstSegment) {
  const std::string id200(200, 'z');
  const std::vector<LinkCase> cases{
      {"quorvane://track/a1b2", {"focus"}, "/track/a1b2"},
      {"QUORVANE://track/a1", {"focus"}, "/track/a1"},  // the scheme is read in lower case
      {"quorvane://album//x9", {"focus"}, "/album/x9"},  // empty segments are dropped
      {"quorvane://artist/a1/extra?x=1#top", {"focus"}, "/artist/a1"},
      {"quorvane://jam/j1", {"focus"}, "/jam/j1"},
      {"quorvane://user/u1", {"focus"}, "/user/u1"},
      {"quorvane://blend/b-1", {"focus"}, "/blend/b-1"},
      {"quorvane://playlist/p.1_x", {"focus"}, "/playlist/p.1_x"},
      {"quorvane://track/" + id200, {"focus"}, "/track/" + id200},
      {"quorvane://track/" + id200 + "z", {}, std::nullopt},
      {"quorvane://track/a%20b", {}, std::nullopt},
      {"quorvane://track/a+b", {}, std::nullopt},
      {"quorvane://track/caf\xC3\xA9", {}, std::nullopt},
      {"quorvane://Track/a1", {}, std::nullopt},  // the host is compared as written
      {"quorvane:///track/a1", {}, std::nullopt},
      {"quorvane:track/a1", {}, std::nullopt},
      {"quorvane://blend", {}, std::nullopt},
      {"quorvane://settings/x", {}, std::nullopt},
      {"quorvane://import/other", {}, std::nullopt},
      {"quorvane://auth", {}, std::nullopt},
      {"quorvane://discord/Callback", {}, std::nullopt},
      {"https://track/a1", {}, std::nullopt},
      {"not a link", {}, std::nullopt},
      {"", {}, std::nullopt},
      {"quorvane://import/callback?code=a&state=b",
       {R"(emit quorvane://connect-callback {"provider":"spotify","query":[["code","a"],["state","b"]]})", "focus"},
       std::nullopt},
      {"quorvane://discord/callback",
       {R"(emit quorvane://connect-callback {"provider":"discord","query":[]})", "focus"},
       std::nullopt},
      {"quorvane://discord/callback/more?a=1&a=2&&b&c=x+y%21#frag",
       {R"(emit quorvane://connect-callback {"provider":"discord","query":[["a","1"],["a","2"],["b",""],["c","x y!"]]})",
        "focus"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    FakeHost host;
    deep_link::DeepLinkState state;
    deep_link::handle(c.link, state);
    EXPECT_EQ(host.log(), c.calls) << c.link;
    EXPECT_EQ(deep_link::deep_link_ready(state), c.pending) << c.link;
  }
}

TEST(Handle, KeepsOnlyTheLatestPathUntilThePageIsReady) {
  FakeHost host;
  deep_link::DeepLinkState state;
  deep_link::handle("quorvane://track/first", state);
  deep_link::handle("quorvane://album/second", state);
  EXPECT_EQ(host.log(), (Strings{"focus", "focus"}));  // nothing is sent before the page is ready
  EXPECT_EQ(deep_link::deep_link_ready(state), "/album/second");
  EXPECT_EQ(deep_link::deep_link_ready(state), std::nullopt);

  // From now on every link is sent at once, each time it arrives.
  host.clear();
  deep_link::handle("quorvane://track/a1", state);
  deep_link::handle("quorvane://track/a1", state);
  const std::string nav = R"(emit quorvane://navigate {"path":"/track/a1"})";
  EXPECT_EQ(host.log(), (Strings{nav, "focus", nav, "focus"}));
  EXPECT_EQ(deep_link::deep_link_ready(state), std::nullopt);
}

TEST(Handle, ReadyWithNothingPendingStillSwitchesToSending) {
  FakeHost host;
  deep_link::DeepLinkState state;
  EXPECT_EQ(deep_link::deep_link_ready(state), std::nullopt);
  deep_link::open_path("/user/u9", state);
  EXPECT_EQ(host.log(), (Strings{R"(emit quorvane://navigate {"path":"/user/u9"})"}));
}

TEST(Handle, ConnectionCallbacksAreSentEvenBeforeReadyAndNeverKept) {
  FakeHost host;
  deep_link::DeepLinkState state;
  host.emit_succeeds = false;  // nobody listens: the event is lost, the window still comes forward
  deep_link::handle("quorvane://import/callback?code=x", state);
  EXPECT_EQ(host.log().size(), 2u);
  EXPECT_EQ(host.log().back(), "focus");
  EXPECT_EQ(deep_link::deep_link_ready(state), std::nullopt);
}

TEST(Handle, EveryPathIsEitherAnsweredOrSentNeverBoth) {
  for (int round = 0; round < 20; ++round) {
    FakeHost host;
    deep_link::DeepLinkState state;
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
      senders.emplace_back([&, t] {
        while (!go) {
        }
        for (int i = 0; i < 50; ++i) deep_link::open_path("/track/t" + std::to_string(t) + "-" + std::to_string(i), state);
      });
    }
    go = true;
    auto answered = deep_link::deep_link_ready(state);
    for (auto& s : senders) s.join();
    std::set<std::string> sent;
    for (auto& c : host.calls()) sent.insert(c.payload["path"].get<std::string>());
    if (answered) {
      EXPECT_EQ(sent.count(*answered), 0u) << *answered;
    }
  }
}

TEST(Args, OnlyArgumentsWithTheExactPrefixAreRouted) {
  FakeHost host;
  deep_link::DeepLinkState state;
  deep_link::deep_link_ready(state);
  deep_link::handle_args({"/usr/bin/quorvane-desktop", "--flag", "quorvane://user/u1", "QUORVANE://user/u2",
                          " quorvane://user/u3", "quorvane://track/t1"},
                         state);
  EXPECT_EQ(host.log(), (Strings{R"(emit quorvane://navigate {"path":"/user/u1"})", "focus",
                                 R"(emit quorvane://navigate {"path":"/track/t1"})", "focus"}));
}

TEST(Args, SecondLaunchRoutesEachLinkOnceInOrderThenBringsTheWindowForward) {
  FakeHost host;
  deep_link::deep_link_ready();  // the process-wide state, as the running instance has it
  deep_link::handle_second_launch({"quorvane://track/one", "--x", "quorvane://album/two"});
  EXPECT_EQ(host.log(), (Strings{R"(emit quorvane://navigate {"path":"/track/one"})", "focus",
                                 R"(emit quorvane://navigate {"path":"/album/two"})", "focus", "focus"}));
  host.clear();
  deep_link::handle_second_launch({});
  EXPECT_EQ(host.log(), (Strings{"focus"}));
}

TEST(Args, StartLinksAreTheArgumentsThatParseAsQuorvaneUrls) {
  EXPECT_EQ(deep_link::start_links({"--x", "quorvane://track/a", "QUORVANE://track/b", "https://example.com/",
                                    "quorvane:track/c", "plain", "quorvane://track/d"}),
            (Strings{"quorvane://track/a", "QUORVANE://track/b", "quorvane:track/c", "quorvane://track/d"}));
}

TEST(SignIn, CallbackGoesToTheAccountSessionOffTheCallersThread) {
  FakeHost host;
  deep_link::DeepLinkState state;
  // Without a handler the link does nothing.
  deep_link::handle("quorvane://auth/callback?code=c&state=s", state);
  EXPECT_TRUE(host.log().empty());

  rt::Oneshot<std::pair<std::string, std::thread::id>> got;
  deep_link::set_auth_callback_handler([got](std::string link) { got.send({std::move(link), std::this_thread::get_id()}); });
  deep_link::handle("quorvane://auth/callback?code=c&state=s", state);
  deep_link::handle("quorvane://auth/other?code=c", state);  // not the callback: ignored
  auto delivered = got.recv_for(std::chrono::seconds(5));
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->first, "quorvane://auth/callback?code=c&state=s");
  EXPECT_NE(delivered->second, std::this_thread::get_id());
  EXPECT_TRUE(host.log().empty());  // the session focuses the window itself when it delivered
  deep_link::set_auth_callback_handler(nullptr);
}

}  // namespace
