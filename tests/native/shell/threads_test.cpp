// The pointers that the main thread sets while workers read them (an event sent from a download, a
// notification's click), under the thread checker: this test is built with -fsanitize=thread, so a
// read that is not ordered with the write fails the run.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "host/host.h"
#include "shell/app_state.h"
#include "shell/gtk_host.h"

namespace {

TEST(Threads, PointersSetOnTheMainThreadAreReadSafelyByWorkers) {
  struct Case {
    const char* name;
    std::function<void()> read;   // on a worker
    std::function<void()> write;  // on this thread, while the worker runs
  } cases[] = {
      // The value read is used, so that the read is really made (a discarded one may be left out).
      {"the host", [] { EXPECT_EQ(shell::host(), nullptr); }, [] { shell::set_host(nullptr); }},
      {"the application, read by an event's sending",
       [] { (void)shell::gtk_host().emit("quorvane://test", nlohmann::json::object()); },
       [] { shell::app_state().app = nullptr; }},
      {"the window, read by the question whether there is one", [] { (void)shell::gtk_host().has_main_window(); },
       [] { shell::app_state().window = nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread worker(c.read);
    c.write();
    worker.join();
  }
}

}  // namespace
