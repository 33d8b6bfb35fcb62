#pragma once
// The program's small async run time: tasks on worker threads, a blocking pool for file and keyring
// work, one-shot hand-overs with time-outs, and posting work to the GTK main loop.
//
// Tasks are plain callables that may block their worker thread (network, locks); the pools grow when
// every thread is busy, so a task waiting for another task cannot starve it. The GTK main thread is
// never made to wait: code elsewhere reaches it only through post_main / after_main.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rt {

using Task = std::function<void()>;

// Runs `task` on a worker thread of the run time.
void spawn(Task task);
// Runs `task` on the blocking pool (file, keyring and other blocking system calls).
void spawn_blocking(Task task);
// The same for best-effort work that may be skipped: when no thread can be started for it, the
// program goes on and false is returned (the task runs only if a pool thread frees up later).
bool try_spawn_blocking(Task task);

// Runs `fn` on the GTK main loop (the default main context), in posting order. Safe from any thread.
void post_main(Task fn);
// Runs `fn` once on the main loop after `delay`. Returns the GLib source id.
unsigned after_main(std::chrono::milliseconds delay, Task fn);

// Test builds may shrink long time-outs (sign-in waits, stalls) through QUORVANE_TEST_TIME_SCALE
// (a factor such as 0.01); release builds always use the real duration.
std::chrono::milliseconds scaled(std::chrono::milliseconds real);

// A value handed over once from one thread to another.
template <class T>
class Oneshot {
 public:
  Oneshot() : s_(std::make_shared<State>()) {}

  // Delivers the value; later sends are ignored. Returns whether this send delivered it.
  bool send(T value) const {
    std::lock_guard lock(s_->m);
    if (s_->value || s_->closed) return false;
    s_->value.emplace(std::move(value));
    s_->cv.notify_all();
    return true;
  }
  // Closes without a value: a waiting receiver wakes with nothing.
  void close() const {
    std::lock_guard lock(s_->m);
    s_->closed = true;
    s_->cv.notify_all();
  }
  // Waits for the value at most `timeout`; nothing on time-out or close.
  std::optional<T> recv_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(s_->m);
    s_->cv.wait_for(lock, timeout, [&] { return s_->value.has_value() || s_->closed; });
    if (!s_->value) return std::nullopt;
    return std::move(*s_->value);
  }
  std::optional<T> recv() const {
    std::unique_lock lock(s_->m);
    s_->cv.wait(lock, [&] { return s_->value.has_value() || s_->closed; });
    if (!s_->value) return std::nullopt;
    return std::move(*s_->value);
  }
  // Identity, so a slot can check that it still holds this hand-over.
  bool same(const Oneshot& other) const { return s_ == other.s_; }

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool closed = false;
  };
  std::shared_ptr<State> s_;
};

}  // namespace rt
