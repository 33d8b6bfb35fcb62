#pragma once
// The service's notification inbox on the desktop: inbox items (`Delivered`) become desktop
// notifications through the freedesktop Notifications service; activating one opens its in-app path
// and brings the main window forward.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json_read.h"

namespace notifications {

// One inbox item: an object with the four texts, or an array of exactly four texts in this order.
struct Delivered {
  std::string id;
  std::string title;
  std::string body;
  std::string path;
  bool operator==(const Delivered&) const = default;
};

// Whether a notification's path may be opened in the app: "/blend", "/import", "/capsule", or
// "/<kind>/<id>" with a kind of jam, user, blend, track, album, artist or playlist and an id of 1 to
// 200 ASCII letters, digits, "-", "." and "_".
bool is_openable(std::string_view path);

// The paths of shown notifications by the id the server gave them, newest `capacity` kept.
class ShownPaths {
 public:
  explicit ShownPaths(std::size_t capacity = 200) : capacity_(capacity) {}
  void add(std::uint32_t id, std::string path);
  // Takes the path out (the notification is done); nothing when the id is not known.
  std::optional<std::string> take(std::uint32_t id);
  std::size_t size() const { return paths_.size(); }

 private:
  std::size_t capacity_;
  std::deque<std::uint32_t> order_;
  std::unordered_map<std::uint32_t, std::string> paths_;
};

// What the server reported for a notification.
enum class Response { default_action, other_action, closed };
// The response's effect: the default action opens an openable path (`open`) and then brings the
// main window forward (`focus`); anything else does nothing.
void handle_notification_action(Response response, const std::string& path,
                                const std::function<void(std::string)>& open, const std::function<void()>& focus);

// Shows the item as a desktop notification and returns at once; its activation is handled later.
// The one notification thread is started on first use (its failure stops the program with
// "failed to spawn thread").
void show(Delivered item);

}  // namespace notifications

namespace jsonread {
template <>
struct Reader<notifications::Delivered> {
  static notifications::Delivered read(const json& v);
};
}  // namespace jsonread
