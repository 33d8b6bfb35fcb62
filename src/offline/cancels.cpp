/*
 * Lets one thread stop a download running on another. The download registers a flag before its
 * transfer, polls its own shared copy without the mutex, and unregisters afterwards; a cancel
 * finds the flag by track id and sets it.
 */
#include "offline/cancels.h"

#include <map>
#include <mutex>

namespace offline {
namespace {

struct Cancels {
  std::mutex m;
  std::map<std::string, CancelFlag, std::less<>> flags;
};
// Created on first use and kept for the life of the process.
Cancels& cancels() {
  static Cancels* c = new Cancels;
  return *c;
}

}  // namespace

CancelFlag register_download(const std::string& track_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(cancels().m);
  // A replaced flag lives on with its download, but offline_cancel no longer reaches it.
  cancels().flags[track_id] = flag;
  return flag;
}

void unregister_download(const std::string& track_id, const CancelFlag& own) {
  std::lock_guard lock(cancels().m);
  auto it = cancels().flags.find(track_id);
  if (it != cancels().flags.end() && it->second == own) cancels().flags.erase(it);
}

void offline_cancel(const std::string& track_id) {
  std::lock_guard lock(cancels().m);
  auto it = cancels().flags.find(track_id);
  if (it != cancels().flags.end()) it->second->store(true);
}

}  // namespace offline
