#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/runtime.h"

namespace {

TEST(Runtime, TasksThatWaitOnEachOtherDoNotStarve) {
  // More blocked tasks than cores: the pool grows so the releasing task still runs.
  const int n = 64;
  rt::Oneshot<int> release;
  std::atomic<int> done{0};
  rt::Oneshot<bool> all;
  for (int i = 0; i < n; ++i) {
    rt::spawn([&] {
      release.recv();
      if (++done == n) all.send(true);
    });
  }
  rt::spawn([&] { release.close(); });
  EXPECT_TRUE(all.recv_for(std::chrono::seconds(10)).value_or(false));
}

TEST(Runtime, OneshotDeliversOnceAndTimesOut) {
  rt::Oneshot<int> o;
  EXPECT_FALSE(o.recv_for(std::chrono::milliseconds(10)));
  EXPECT_TRUE(o.send(1));
  EXPECT_FALSE(o.send(2));
  EXPECT_EQ(o.recv_for(std::chrono::milliseconds(10)), 1);
  rt::Oneshot<int> copy = o;
  EXPECT_TRUE(copy.same(o));
  EXPECT_FALSE(rt::Oneshot<int>().same(o));
}

TEST(Runtime, PostMainRunsOnTheLoopInPostingOrder) {
  std::vector<int> order;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread([&] {
    for (int i = 0; i < 100; ++i) rt::post_main([&order, i] { order.push_back(i); });
    rt::post_main([loop] { g_main_loop_quit(loop); });
  }).join();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
