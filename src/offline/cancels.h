#pragma once
// The cancel flags of running song downloads, one per track id.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace offline {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Registers a new (unset) flag for `track_id`, replacing any earlier one, and returns it.
CancelFlag register_download(const std::string& track_id);
// Removes the entry of `track_id` while it still holds `own`; a newer download's flag stays.
void unregister_download(const std::string& track_id, const CancelFlag& own);

// offline_cancel: sets the flag registered for `track_id`, if any. The entry stays.
void offline_cancel(const std::string& track_id);

}  // namespace offline
