#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/guard.h"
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
      (void)release.recv_for(std::chrono::seconds(30));
      if (++done == n) all.send(true);
    });
  }
  rt::spawn([&] { release.close(); });
  EXPECT_TRUE(all.recv_for(std::chrono::seconds(10)).value_or(false));
}

// Polls until `condition` holds, at most 10 s.
bool soon(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Runtime, ABurstBehindOneBlockedTaskDoesNotWaitForIt) {
  // Each pool with exactly one idle thread, whatever the tests before left in this process: the first
  // task of a burst blocks it, and the rest of the burst must get threads of their own instead of
  // queueing behind that task. A pool that counts the woken thread as still free shows the fault only
  // when the next task is pushed before that thread has run, which the scheduler decides: each pool
  // goes through the burst several times.
  const struct {
    const char* pool;
    void (*spawn)(rt::Task);
    rt::PoolKind kind;
  } pools[] = {
      {"workers", rt::spawn, rt::PoolKind::workers},
      {"blocking", rt::spawn_blocking, rt::PoolKind::blocking},
      {"long waits", rt::spawn_long, rt::PoolKind::long_waits},
  };
  for (const auto& p : pools) {
    SCOPED_TRACE(p.pool);
    rt::Oneshot<bool> warm;
    p.spawn([warm] { warm.send(true); });
    ASSERT_TRUE(warm.recv_for(std::chrono::seconds(10)));
    for (int round = 1; round <= 5; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // Nothing runs (the tasks before have ended and their threads wait again), so no thread turns
      // idle meanwhile; then every idle thread but one is held (an idle thread takes a task pushed
      // while it waits).
      ASSERT_TRUE(soon([&] { return rt::idle(p.kind); })) << "the pool is idle again";
      rt::Oneshot<int> hold;
      while (rt::idle_threads(p.kind) > 1) {
        rt::Oneshot<bool> held;
        p.spawn([hold, held] {
          held.send(true);
          (void)hold.recv_for(std::chrono::seconds(60));
        });
        ASSERT_TRUE(held.recv_for(std::chrono::seconds(10)));
      }
      ASSERT_EQ(rt::idle_threads(p.kind), 1u);

      rt::Oneshot<int> release;
      p.spawn([release] { (void)release.recv_for(std::chrono::seconds(60)); });
      // The burst's tasks wait for each other, so each needs a thread of its own: one left queued
      // behind a busy thread is never run (a single free thread would run them one by one and hide
      // the fault).
      const int burst = 16;
      auto started = std::make_shared<std::atomic<int>>(0);
      rt::Oneshot<bool> all;
      for (int i = 0; i < burst; ++i) {
        p.spawn([started, all] {
          if (++*started == burst) {
            all.send(true);
          } else {
            (void)all.recv_for(std::chrono::seconds(10));
          }
        });
      }
      const bool together = all.recv_for(std::chrono::seconds(10)).value_or(false);
      all.close();
      release.close();
      hold.close();
      ASSERT_TRUE(together) << started->load() << " of " << burst;
    }
  }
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

TEST(Runtime, AFailingTaskOrPostedFunctionIsContained) {
  rt::Oneshot<bool> after;
  rt::spawn([] { throw std::runtime_error("task fault"); });
  rt::spawn([after] { after.send(true); });
  EXPECT_TRUE(after.recv_for(std::chrono::seconds(10)).value_or(false));

  bool ran = false;
  rt::post_main([] { throw std::runtime_error("posted fault"); });
  rt::post_main([&ran] { ran = true; });
  for (int i = 0; i < 1000 && !ran; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(ran);
}

// Objects that only the main thread may release, counted: every outcome and release is recorded
// with the thread it happened on.
struct Record {
  std::string what;  // "finish <value>", "unanswered", "release"
  int object;
  bool on_main_thread;
};
struct Journal {
  std::mutex m;
  std::vector<Record> records;
  std::thread::id main_thread;
  void add(std::string what, int object) {
    std::lock_guard lock(m);
    records.push_back({std::move(what), object, std::this_thread::get_id() == main_thread});
  }
  std::vector<Record> of(int object) {
    std::lock_guard lock(m);
    std::vector<Record> out;
    for (auto& r : records) {
      if (r.object == object) out.push_back(r);
    }
    return out;
  }
};
Journal journal;

struct Counted {
  int id;
  bool unanswered_throws = false;
};
void release_counted(Counted* c) {
  journal.add("release", c->id);
  delete c;
}
void finish_counted(Counted* c, int value) {
  if (value < 0) throw std::runtime_error("finish fault");
  journal.add("finish " + std::to_string(value), c->id);
}
void unanswered_counted(Counted* c) {
  journal.add("unanswered", c->id);
  if (c->unanswered_throws) throw std::runtime_error("unanswered fault");
}

using Completion = std::function<void(int)>;

TEST(Runtime, MainThreadObjectsAreAnsweredAndReleasedOnTheMainThreadOnly) {
  journal.main_thread = std::this_thread::get_id();
  struct Case {
    const char* name;
    std::function<void(Completion)> use;  // gets the only copy of the completion
    std::string outcome;
    bool unanswered_throws = false;
  } cases[] = {
      {"answered on a thread of its own", [](Completion c) { std::thread([c] { c(7); }).join(); }, "finish 7"},
      {"answered by a pool task", [](Completion c) { rt::spawn([c] { c(3); }); }, "finish 3"},
      {"answered from two threads at once",
       [](Completion c) {
         std::thread a([c] { c(1); }), b([c] { c(1); });
         a.join();
         b.join();
       },
       "finish 1"},
      {"dropped unanswered on another thread", [](Completion c) { std::thread([c = std::move(c)] {}).join(); },
       "unanswered"},
      {"dropped unanswered by a pool task", [](Completion c) { rt::spawn([c] {}); }, "unanswered"},
      {"answered on the main loop", [](Completion c) { rt::post_main([c] { c(5); }); }, "finish 5"},
      {"dropped unanswered on the main loop", [](Completion c) { rt::post_main([c] {}); }, "unanswered"},
      {"whose finish throws", [](Completion c) { std::thread([c] { c(-1); }).join(); }, "unanswered"},
      // The last copy goes in a destructor: a throwing answer there must not end the program.
      {"dropped on the main loop, whose unanswered throws", [](Completion c) { rt::post_main([c] {}); }, "unanswered",
       true},
      {"dropped on another thread, whose unanswered throws",
       [](Completion c) { std::thread([c = std::move(c)] {}).join(); }, "unanswered", true},
  };
  int id = 0;
  for (auto& c : cases) {
    ++id;
    c.use(rt::complete_on_main(rt::MainRef<Counted>(new Counted{id, c.unanswered_throws}, release_counted),
                               finish_counted, unanswered_counted));
  }
  for (int i = 0; i < 20000; ++i) {
    bool all = true;
    for (int k = 1; k <= id && all; ++k) all = journal.of(k).size() >= 2;
    if (all) break;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  id = 0;
  for (auto& c : cases) {
    auto records = journal.of(++id);
    ASSERT_EQ(records.size(), 2u) << c.name;
    EXPECT_EQ(records[0].what, c.outcome) << c.name;
    EXPECT_EQ(records[1].what, "release") << c.name;
    for (auto& r : records) EXPECT_TRUE(r.on_main_thread) << c.name << ": " << r.what;
  }
}

TEST(Runtime, AMainRefDroppedElsewhereIsReleasedOnTheMainLoop) {
  journal.main_thread = std::this_thread::get_id();
  const int id = 100;
  {
    rt::MainRef<Counted> ref(new Counted{id}, release_counted);
    std::thread([r = std::move(ref)] {}).join();
  }
  EXPECT_TRUE(journal.of(id).empty());  // nothing released on the other thread
  for (int i = 0; i < 1000 && journal.of(id).empty(); ++i) g_main_context_iteration(nullptr, FALSE);
  auto records = journal.of(id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].on_main_thread);
}

TEST(Guard, NothingThrownLeavesACallback) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int result;
  } cases[] = {
      {"returns", [] { return 7; }, 7},
      {"throws a standard exception", []() -> int { throw std::runtime_error("fault"); }, -1},
      {"throws bad_alloc", []() -> int { throw std::bad_alloc(); }, -1},
      {"throws something else", []() -> int { throw 42; }, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::guard("test", -1, c.body), c.result) << c.name;
    bool after = false;
    base::guard("test", [&] {
      after = true;
      c.body();
    });
    EXPECT_TRUE(after) << c.name;
  }
}

TEST(Runtime, TasksPastTheQueueLimitAreReleasedUnrun) {
  // Every worker busy and the queue full: one more task is refused, and what it holds goes at once.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> ran{0};
  auto gate = [&] {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return open; });
    ++ran;
  };
  const std::size_t total = rt::worker_limit() + rt::queue_limit() + 1;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  for (std::size_t i = 0; i + 1 < total; ++i) rt::spawn(gate);
  rt::spawn([gate, held = std::move(held)] { gate(); });
  EXPECT_TRUE(watch.expired()) << "the refused task was kept";
  {
    std::lock_guard lock(m);
    open = true;
  }
  cv.notify_all();
  for (int i = 0; i < 2000 && ran.load() + 1 < static_cast<int>(total); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The pool still runs what it took.
  EXPECT_GE(ran.load(), static_cast<int>(rt::queue_limit()));
}

}  // namespace
