#pragma once
// Downloads into the offline directory: songs (streamed, with progress events and cancellation) and
// artwork (small pictures, https only), both written under a ".part" name and renamed into place;
// and the care of the stored files (listing, verification, removal).
//
// Every command blocks its thread (network and disk): call from a worker thread of the run time,
// never from the GTK main thread.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/paths.h"
#include "offline/store.h"

namespace offline {

// The success answer of offline_download: {"fileName", "bytes"} in that order.
struct Saved {
  std::string file_name;
  std::uint64_t bytes = 0;
  nlohmann::ordered_json to_json() const;
};

// The payload of "offline://progress": {"trackId", "received", "total"} in that order.
struct Progress {
  std::string track_id;
  std::uint64_t received = 0;
  std::uint64_t total = 0;  // the body's length, 0 when unknown
  nlohmann::ordered_json to_json() const;
};
inline constexpr std::string_view kProgressEvent = "offline://progress";

// The progress rule: an event each time another 262,144 bytes have arrived since the last one,
// never at the start or the end.
class ProgressCounter {
 public:
  static constexpr std::uint64_t kStep = 262144;
  // Whether an event is due now that `received` bytes have arrived.
  bool due(std::uint64_t received) {
    if (received - last_ < kStep) return false;
    last_ = received;
    return true;
  }

 private:
  std::uint64_t last_ = 0;
};

// offline_download: streams `url` (http or https) into the track's ".audio" file. Progress events
// go to the page through the shell's host; offline_cancel stops it at its next chunk.
std::variant<Saved, Failure> offline_download(const std::string& track_id, const std::string& url,
                                              const paths::EnvLookup& env = paths::process_env());

// offline_save_artwork: fetches `url` (https only, 30 s in all, 1 to 5,242,880 bytes) into the
// track's ".art" file; answers the file's name.
inline constexpr std::uint64_t kMaxArtworkBytes = 5242880;
std::variant<std::string, Failure> offline_save_artwork(const std::string& track_id, const std::string& url,
                                                        const paths::EnvLookup& env = paths::process_env());

// offline_files: the UTF-8 names of the directory's entries, as the file system yields them;
// empty when the directory is missing or unreadable, partial when reading breaks off.
std::vector<std::string> offline_files(const paths::EnvLookup& env = paths::process_env());
// offline_verify: whether a valid `file_name` names a regular file (links followed) of `bytes` bytes.
bool offline_verify(const std::string& file_name, std::uint64_t bytes, const paths::EnvLookup& env = paths::process_env());
// offline_remove: deletes the entry (a link itself, never a directory); a missing one counts as deleted.
// A download of the same name that is running is let finish first, and its file then deleted.
std::optional<Failure> offline_remove(const std::string& file_name, const paths::EnvLookup& env = paths::process_env());

}  // namespace offline
