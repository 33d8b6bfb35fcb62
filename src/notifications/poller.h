#pragma once
// The inbox poller: for as long as the program runs it asks the service for the signed-in user's
// inbox after a remembered position and shows each item it has not shown before. The progress (the
// position and the newest 200 ids shown) is kept in "notifications.json" in the local data directory.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_read.h"
#include "net/http.h"
#include "notifications/notifications.h"

namespace notifications {

inline constexpr std::size_t kShownCapacity = 200;
inline constexpr std::chrono::milliseconds kAfterSuccess{15000};
inline constexpr std::chrono::milliseconds kAfterFailure{60000};
inline constexpr std::chrono::milliseconds kRequestTimeout{20000};

// One inbox answer: the entries (read one by one when taken) and the service's position after it.
// Text: {"notifications": [...], "cursor": <integer>}, or the array [notifications, cursor].
struct Page {
  std::vector<nlohmann::json> notifications;
  std::int64_t cursor = 0;
  static std::optional<Page> from_text(std::string_view text);
};

struct Progress {
  std::optional<std::int64_t> cursor;  // none until the first successful cycle
  std::deque<std::string> shown;       // ids handed on, oldest first

  // File text: {"cursor":<integer or null>,"shown":[...]}, or the array [cursor, shown].
  static std::optional<Progress> from_text(std::string_view text);
  std::string to_text() const;

  // The file's progress; the default for a missing path, file or unreadable content.
  static Progress load(const std::optional<std::filesystem::path>& file);
  // Writes the file in place (its folder is made when missing); errors are ignored.
  void save(const std::optional<std::filesystem::path>& file) const;

  // Takes an answer: the items to show, in order. The first answer (no cursor yet) shows nothing and
  // remembers nothing but its cursor; the cursor never moves back.
  std::vector<Delivered> take(Page page);
  bool operator==(const Progress&) const = default;
};

// The query of a cycle: "" without a cursor, else "?after=" and max(0, cursor - 10000).
std::string inbox_query(const std::optional<std::int64_t>& cursor);

// What a cycle needs from the program (fakes in tests).
struct PollDeps {
  // The access token; nothing when there is none or it cannot be had now.
  std::function<std::optional<std::string>()> token;
  std::function<std::string()> base_url;  // the service origin, without a trailing "/"
  std::function<net::Result(net::Request)> send;
  std::function<void(Delivered)> show;
};

// One cycle: true when an inbox answer was read and taken.
bool poll(const PollDeps& deps, Progress& progress);
// A cycle, the save after success, and the wait before the next cycle.
std::chrono::milliseconds step(const PollDeps& deps, Progress& progress, const std::optional<std::filesystem::path>& file);

// Starts the poller in the background: cycles run on the run time's workers, the waits between them
// are timers, so no thread waits.
void start();

}  // namespace notifications
