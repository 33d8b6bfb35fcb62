/*
 * Holds the notification logic that needs neither bus nor thread: which paths may open, which path
 * belongs to a shown notification, what a response does, and how an inbox item is read from JSON.
 * Paths are stored unchecked; the check comes when the default action is about to open one.
 * ShownPaths does no locking, so its calls must stay on one thread or be guarded by the caller.
 */
#include "notifications/notifications.h"

#include "base/text.h"
#include "deep_link/deep_link.h"

namespace notifications {
bool is_openable(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  const std::string_view rest = path.substr(1);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return rest == "blend" || rest == "import" || rest == "capsule";
  const std::string_view kind = rest.substr(0, slash), id = rest.substr(slash + 1);
  // Exactly two segments are allowed: "/track/a/b" gives the id "a/b" and is refused.
  if (id.find('/') != std::string_view::npos) return false;
  static constexpr std::string_view kKinds[] = {"jam", "user", "blend", "track", "album", "artist", "playlist"};
  bool known = false;
  for (auto k : kKinds) known = known || kind == k;
  return known && deep_link::is_identifier(id);
}

void ShownPaths::add(std::uint32_t id, std::string path) {
  // An id already present gets the new path but keeps its place in the order, so it is not pushed
  // twice.
  if (paths_.insert_or_assign(id, std::move(path)).second) order_.push_back(id);
  while (paths_.size() > capacity_ && !order_.empty()) {
    paths_.erase(order_.front());  // a stale id erases nothing
    order_.pop_front();
  }
  // Ids taken out earlier leave stale entries in the order; drop them now and then.
  if (order_.size() > 2 * capacity_ + 16) {
    std::deque<std::uint32_t> live;
    for (auto i : order_) {
      if (paths_.count(i)) live.push_back(i);
    }
    order_ = std::move(live);
  }
}

std::optional<std::string> ShownPaths::take(std::uint32_t id) {
  auto it = paths_.find(id);
  if (it == paths_.end()) return std::nullopt;
  std::string path = std::move(it->second);
  // The id stays in the order, which avoids a linear search here.
  paths_.erase(it);
  return path;
}

void handle_notification_action(Response response, const std::string& path,
                                const std::function<void(std::string)>& open, const std::function<void()>& focus) {
  if (response != Response::default_action) return;
  // A path that is refused still brings the window forward.
  if (is_openable(path)) open(path);
  focus();
}

}  // namespace notifications

namespace jsonread {

notifications::Delivered Reader<notifications::Delivered>::read(const json& v) {
  Record r(v, "Delivered", 4);
  notifications::Delivered d;
  d.id = r.field<std::string>("id");
  d.title = r.field<std::string>("title");
  d.body = r.field<std::string>("body");
  d.path = r.field<std::string>("path");
  return d;
}

}  // namespace jsonread
