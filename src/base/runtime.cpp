#include "base/runtime.h"

#include <glib.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "base/fatal.h"
#include "base/guard.h"
#include "base/log.h"

namespace rt {
namespace {

constexpr unsigned kWorkerCeiling = 256;
// The most tasks that wait in one pool's queue. The program's real bursts (a page's requests at start,
// a playlist's downloads) stay in the hundreds; a task past this is refused and released at once, so
// whatever it held (a responder, a resolver) answers its request as unanswered.
constexpr size_t kQueueLimit = 10000;

// Releases a task (and whatever it holds); a failure there goes no further.
void run_guarded_release(Task& task) noexcept {
  base::guard("runtime", [&] { task = nullptr; });
}

// Runs one task or posted function. Nothing is thrown through the caller (a pool thread, a GLib
// dispatch): a failure is logged, and whatever the function held answers its request when it goes.
void run_guarded(Task& task) noexcept {
  base::guard("runtime", [&] { task(); });
  run_guarded_release(task);
}

// A pool that keeps a few threads warm and starts another whenever every thread is busy,
// up to a ceiling; idle threads beyond the warm ones leave after a while.
class Pool {
 public:
  Pool(unsigned warm, unsigned ceiling) : warm_(warm), ceiling_(ceiling) {}

  // Queues the task; starts a thread when no idle one is left for it. When that thread cannot be
  // started the program stops, unless `best_effort`: then the task waits for a later thread and false
  // is returned.
  bool push(Task task, bool best_effort = false) {
    std::unique_lock lock(m_);
    if (queue_.size() >= kQueueLimit) {
      lock.unlock();
      QLOG_ERROR("runtime", "a task was refused: too many tasks wait");
      run_guarded_release(task);
      return false;
    }
    queue_.push_back(std::move(task));
    // A woken thread counts as idle until it runs and takes its task, so each idle thread covers one
    // queued task; every task beyond them needs a thread of its own.
    if (queue_.size() <= idle_ || threads_ >= ceiling_) {
      cv_.notify_one();
      return true;
    }
    ++threads_;
    lock.unlock();
    try {
      std::thread([this] { work(); }).detach();
      return true;
    } catch (...) {
      if (!best_effort) base::fatal("failed to spawn thread");
      lock.lock();
      --threads_;
      return false;
    }
  }

 private:
  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      ++idle_;
      bool woke = cv_.wait_for(lock, std::chrono::seconds(30), [&] { return !queue_.empty(); });
      --idle_;
      if (!woke && threads_ > warm_) {
        --threads_;
        return;
      }
      if (queue_.empty()) continue;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_guarded(task);
      lock.lock();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Task> queue_;

 public:
  // Nothing queued and no thread running a task.
  bool idle() {
    std::lock_guard lock(m_);
    return queue_.empty() && idle_ == threads_;
  }
  unsigned idle_threads() {
    std::lock_guard lock(m_);
    return idle_;
  }

 private:
  unsigned idle_ = 0, threads_ = 0;
  const unsigned warm_, ceiling_;
};

Pool& workers() {
  static Pool* p = new Pool(std::max(2u, std::thread::hardware_concurrency()), kWorkerCeiling);
  return *p;
}
Pool& blocking() {
  static Pool* p = new Pool(1, 512);
  return *p;
}

Pool& long_waits() {
  static Pool* p = new Pool(1, kWorkerCeiling);
  return *p;
}

gboolean run_once(gpointer data) {
  auto* fn = static_cast<Task*>(data);
  run_guarded(*fn);
  return G_SOURCE_REMOVE;
}
void drop(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void spawn(Task task) { workers().push(std::move(task)); }
unsigned worker_limit() { return kWorkerCeiling; }
std::size_t queue_limit() { return kQueueLimit; }
void spawn_blocking(Task task) { blocking().push(std::move(task)); }
void spawn_long(Task task) { long_waits().push(std::move(task)); }
bool try_spawn_blocking(Task task) { return blocking().push(std::move(task), true); }
namespace {
Pool& pool_of(PoolKind pool) {
  switch (pool) {
    case PoolKind::workers: return workers();
    case PoolKind::blocking: return blocking();
    case PoolKind::long_waits: break;
  }
  return long_waits();
}
}  // namespace

bool idle(PoolKind pool) { return pool_of(pool).idle(); }
unsigned idle_threads(PoolKind pool) { return pool_of(pool).idle_threads(); }

void post_main(Task fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Task(std::move(fn)), drop);
}

unsigned after_main(std::chrono::milliseconds delay, Task fn) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once,
                            new Task(std::move(fn)), drop);
}

bool on_main() { return g_main_context_is_owner(g_main_context_default()); }

std::chrono::milliseconds scaled(std::chrono::milliseconds real) {
#ifdef QUORVANE_TEST_HOOKS
  static const double factor = [] {
    const char* v = std::getenv("QUORVANE_TEST_TIME_SCALE");
    double f = v ? std::atof(v) : 0.0;
    return f > 0.0 && f <= 1.0 ? f : 1.0;
  }();
  return std::chrono::milliseconds(static_cast<long long>(real.count() * factor));
#else
  return real;
#endif
}

}  // namespace rt
