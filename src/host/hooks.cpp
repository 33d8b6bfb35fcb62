/*
 * Keeps the host pointer and the registries that modules fill before the shell reads them. The
 * registries are function-local statics, built on first use and guarded by no lock afterwards;
 * only the host pointer is atomic.
 */
#include "host/host.h"
#include "host/scheme.h"

#include <unistd.h>

#include <atomic>

namespace shell {
namespace {
// Set on the main thread, read by workers (a download's progress, a notification's click).
std::atomic<Host*> g_host{nullptr};
}  // namespace

// Pairs with the release store in set_host: a thread that sees the pointer also sees the host's
// finished construction.
Host* host() { return g_host.load(std::memory_order_acquire); }
void set_host(Host* h) { g_host.store(h, std::memory_order_release); }

Hooks& hooks() {
  static Hooks h;
  return h;
}

void set_navigation_policy(NavigationPolicy policy) { hooks().navigation_policy = std::move(policy); }
void add_page_script(std::string source) { hooks().page_scripts.push_back(std::move(source)); }
void set_close_handler(std::function<void()> handler) { hooks().close_handler = std::move(handler); }
#ifdef QUORVANE_TEST_HOOKS
void add_test_message(std::string name, std::function<void()> handler) {
  hooks().test_messages.emplace_back(std::move(name), std::move(handler));
}
#endif

std::vector<SchemeEntry>& registered_schemes() {
  static std::vector<SchemeEntry> schemes;
  return schemes;
}

// Appending may move the entries and leave earlier pointers to them dangling. A repeated name
// stays as a second entry.
void register_scheme(const std::string& scheme, SchemeHandler handler, SchemeOptions options) {
  registered_schemes().push_back({scheme, std::move(handler), options});
}

FileBody::~FileBody() {
  if (fd >= 0) ::close(fd);
}

}  // namespace shell
