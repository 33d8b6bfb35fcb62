#pragma once
// The program's small async run time: tasks on worker threads, a blocking pool for file work, a pool
// for tasks that wait long (the keyring, a browser sign-in, the commands), one-shot hand-overs with
// time-outs, and posting work to the GTK main loop.
//
// Tasks are plain callables that may block their thread (network, locks); a pool starts another thread
// whenever more tasks wait than it has idle threads, up to a ceiling, so a task never queues behind a
// busy one while the pool may still grow; every wait is bounded all the same. The GTK main thread is never made to wait: code elsewhere reaches it
// only through post_main / after_main, and hands results for main-thread objects over with
// complete_on_main.
//
// No exception leaves a task or a posted function: each is caught at the trampoline and logged, and
// whatever the function held (a responder, a resolver) answers its request as unanswered.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/guard.h"

namespace rt {

using Task = std::function<void()>;

// Runs `task` on a worker thread of the run time.
void spawn(Task task);
// The most worker threads the run time starts; further tasks wait for a free one.
unsigned worker_limit();
// The most tasks that wait in a pool's queue; a task past it is refused: released at once, never run.
std::size_t queue_limit();
// Runs `task` on the blocking pool (file and other short blocking system calls).
void spawn_blocking(Task task);
// The same for best-effort work that may be skipped: when no thread can be started for it, the
// program goes on and false is returned (the task runs only if a pool thread frees up later).
bool try_spawn_blocking(Task task);
// Runs `task` on the pool for work that may wait a long time (the keyring and its unlock prompt, a
// browser sign-in, a download): it has threads of its own, so such waits never hold the threads that
// serve the page's requests.
void spawn_long(Task task);
// The state of a pool, for tests that need to know it.
enum class PoolKind { workers, blocking, long_waits };
// Whether the pool has nothing queued and nothing running (a task that is started or queued before
// the call keeps it busy until it has ended).
bool idle(PoolKind pool);
// How many of its threads wait for a task (a thread that was woken for one counts until it has
// taken it).
unsigned idle_threads(PoolKind pool);

// Runs `fn` on the GTK main loop (the default main context), in posting order. Safe from any thread.
void post_main(Task fn);
// Runs `fn` once on the main loop after `delay`. Returns the GLib source id.
unsigned after_main(std::chrono::milliseconds delay, Task fn);
// Whether the caller is the thread that runs the main loop (owns the default main context).
bool on_main();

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

// An owned reference to an object that may be released on the main thread only (WebKit and GTK
// objects). It moves and never copies; dropped on the main thread it is released at once, dropped on
// any other thread its release is posted to the main loop.
template <class T>
class MainRef {
 public:
  using Release = void (*)(T*);
  MainRef() = default;
  MainRef(T* object, Release release) : p_(object), release_(release) {}
  MainRef(MainRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)), release_(o.release_) {}
  MainRef& operator=(MainRef&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
      release_ = o.release_;
    }
    return *this;
  }
  MainRef(const MainRef&) = delete;
  MainRef& operator=(const MainRef&) = delete;
  ~MainRef() { reset(); }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    T* p = std::exchange(p_, nullptr);
    if (!p) return;
    if (on_main()) {
      release_(p);
    } else {
      post_main([p, release = release_] { release(p); });
    }
  }

 private:
  T* p_ = nullptr;
  Release release_ = nullptr;
};

// The one hand-over of a result from any thread to an object that lives on the main thread (a
// scheme request, a script-message reply). Returns the completion: callable from any thread, copies
// share one slot, the first call wins and later ones are ignored.
//
// `finish(object, value)` runs once on the main loop (at once when the completion is called there).
// When every copy goes away without a call, `unanswered(object)` runs there instead; it also answers
// when `finish` throws. The object is released right after, on the main thread: the function posted
// to the main loop holds the only reference, so no worker ever releases it.
template <class T, class V>
std::function<void(V)> complete_on_main(MainRef<T> object, void (*finish)(T*, V), void (*unanswered)(T*)) {
  struct Slot {
    std::mutex m;
    MainRef<T> object;
    void (*unanswered)(T*);
    Slot(MainRef<T> o, void (*u)(T*)) : object(std::move(o)), unanswered(u) {}
    MainRef<T> take() {
      std::lock_guard lock(m);
      return std::move(object);
    }
    // The last copy went away: answer as unanswered, on the main thread. A destructor must not
    // throw: a failing answer is logged and the object is released all the same.
    ~Slot() {
      if (!object) return;
      base::guard("runtime", [&] {
        auto held = std::make_shared<MainRef<T>>(std::move(object));
        auto run = [held, u = unanswered] {
          MainRef<T> own = std::move(*held);
          u(own.get());
        };
        if (on_main()) {
          run();
        } else {
          post_main(std::move(run));
        }
      });
    }
  };
  auto slot = std::make_shared<Slot>(std::move(object), unanswered);
  return [slot, finish](V value) {
    MainRef<T> taken = slot->take();
    if (!taken) return;
    struct Handover {
      MainRef<T> object;
      V value;
    };
    auto held = std::make_shared<Handover>(Handover{std::move(taken), std::move(value)});
    auto run = [held, finish, unanswered = slot->unanswered] {
      MainRef<T> own = std::move(held->object);
      try {
        finish(own.get(), std::move(held->value));
      } catch (...) {
        unanswered(own.get());
        throw;  // logged by the main loop's trampoline
      }
    };
    if (on_main()) {
      run();
    } else {
      post_main(std::move(run));
    }
  };
}

}  // namespace rt
