#include "base/runtime.h"

#include <glib.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include "base/fatal.h"
#include "base/log.h"

namespace rt {
namespace {

constexpr unsigned kWorkerCeiling = 256;

// Runs one task or posted function. Nothing is thrown through the caller (a pool thread, a GLib
// dispatch): a failure is logged, and whatever the function held answers its request when it goes.
void run_guarded(Task& task) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    QLOG_ERROR("runtime", std::string("a task failed: ") + e.what());
  } catch (...) {
    QLOG_ERROR("runtime", "a task failed");
  }
  try {
    task = nullptr;
  } catch (...) {
    QLOG_ERROR("runtime", "a task failed while it was released");
  }
}

// A pool that keeps a few threads warm and starts another whenever every thread is busy,
// up to a ceiling; idle threads beyond the warm ones leave after a while.
class Pool {
 public:
  Pool(unsigned warm, unsigned ceiling) : warm_(warm), ceiling_(ceiling) {}

  // Queues the task; starts a thread when none is free. When that thread cannot be started the
  // program stops, unless `best_effort`: then the task waits for a later thread and false is returned.
  bool push(Task task, bool best_effort = false) {
    std::unique_lock lock(m_);
    queue_.push_back(std::move(task));
    if (idle_ > 0 || threads_ >= ceiling_) {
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

gboolean run_once(gpointer data) {
  auto* fn = static_cast<Task*>(data);
  run_guarded(*fn);
  return G_SOURCE_REMOVE;
}
void drop(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void spawn(Task task) { workers().push(std::move(task)); }
unsigned worker_limit() { return kWorkerCeiling; }
void spawn_blocking(Task task) { blocking().push(std::move(task)); }
bool try_spawn_blocking(Task task) { return blocking().push(std::move(task), true); }
bool blocking_idle() { return blocking().idle(); }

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
