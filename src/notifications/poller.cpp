#include "notifications/poller.h"

#include <fstream>
#include <memory>

#include "auth/app_session.h"
#include "auth/token_store.h"
#include "base/paths.h"
#include "base/runtime.h"
#include "config/identity.h"

namespace notifications {
namespace {

using json = nlohmann::json;

// An object or a two-element array of exactly the two values; the object's two keys must not repeat.
// Returns the two values, or nothing.
std::optional<std::pair<const json*, const json*>> two_values(const jsonread::Parsed<>& parsed, const char* first,
                                                                const char* second, bool first_required) {
  const json& v = parsed.value;
  if (v.is_array()) {
    if (v.size() != 2) return std::nullopt;
    return std::make_pair(&v[0], &v[1]);
  }
  if (!v.is_object()) return std::nullopt;
  for (const char* key : {first, second}) {
    if (parsed.duplicates.count("/" + jsonread::pointer_token(key))) return std::nullopt;
  }
  static const json null_value;
  auto a = v.find(first), b = v.find(second);
  if (b == v.end() || (first_required && a == v.end())) return std::nullopt;
  return std::make_pair(a == v.end() ? &null_value : &*a, &*b);
}

}  // namespace

std::optional<Page> Page::from_text(std::string_view text) {
  auto parsed = jsonread::parse_tracking_duplicates(text);
  if (!parsed) return std::nullopt;
  // Written as notifications, cursor; read here as cursor (second), notifications (first).
  auto values = two_values(*parsed, "notifications", "cursor", true);
  if (!values) return std::nullopt;
  const json& items = *values->first;
  auto cursor = jsonread::strict_i64(*values->second);
  if (!items.is_array() || !cursor) return std::nullopt;
  Page page;
  page.notifications.assign(items.begin(), items.end());
  page.cursor = *cursor;
  return page;
}

std::optional<Progress> Progress::from_text(std::string_view text) {
  auto parsed = jsonread::parse_tracking_duplicates(text);
  if (!parsed) return std::nullopt;
  auto values = two_values(*parsed, "cursor", "shown", false);
  if (!values) return std::nullopt;
  const json& cursor = *values->first;
  const json& shown = *values->second;
  Progress p;
  if (!cursor.is_null()) {
    p.cursor = jsonread::strict_i64(cursor);
    if (!p.cursor) return std::nullopt;
  }
  if (!shown.is_array()) return std::nullopt;
  for (const auto& id : shown) {
    if (!id.is_string()) return std::nullopt;
    p.shown.push_back(id.get<std::string>());
  }
  return p;
}

std::string Progress::to_text() const {
  // Keys in this order, no white space.
  json shown_ids = json::array();
  for (const auto& id : shown) shown_ids.push_back(id);
  return "{\"cursor\":" + (cursor ? std::to_string(*cursor) : std::string("null")) +
         ",\"shown\":" + shown_ids.dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

Progress Progress::load(const std::optional<std::filesystem::path>& file) {
  if (!file) return {};
  std::ifstream in(*file, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return from_text(text).value_or(Progress{});
}

void Progress::save(const std::optional<std::filesystem::path>& file) const {
  if (!file) return;
  std::error_code ignored;
  std::filesystem::create_directories(file->parent_path(), ignored);
  paths::replace_contents(*file, to_text());  // a failure is ignored
}

std::vector<Delivered> Progress::take(Page page) {
  const bool first = !cursor.has_value();
  std::vector<Delivered> out;
  for (const auto& element : page.notifications) {
    Delivered item;
    try {
      item = jsonread::read<Delivered>(element);
    } catch (const jsonread::Error&) {
      continue;
    }
    // The first answer is the inbox's history: nothing of it is shown or remembered, so an entry
    // of it that a later answer holds again is shown then.
    if (first) continue;
    bool known = false;
    for (const auto& id : shown) known = known || id == item.id;
    if (known) continue;
    shown.push_back(item.id);
    while (shown.size() > kShownCapacity) shown.pop_front();
    out.push_back(std::move(item));
  }
  cursor = std::max(page.cursor, cursor.value_or(0));
  return out;
}

std::string inbox_query(const std::optional<std::int64_t>& cursor) {
  if (!cursor) return "";
  const std::int64_t after = *cursor > 10000 ? *cursor - 10000 : 0;
  return "?after=" + std::to_string(after);
}

bool poll(const PollDeps& deps, Progress& progress) {
  auto token = deps.token();
  if (!token) return false;
  net::Request request;
  request.method = "GET";
  request.url = deps.base_url() + "/api/v1/push/inbox" + inbox_query(progress.cursor);
  request.headers = {{"authorization", "Bearer " + *token}};
  request.timeout = kRequestTimeout;
  request.remember_peer = false;
  auto result = deps.send(std::move(request));
  const auto* response = std::get_if<net::Response>(&result);
  if (!response || response->status < 200 || response->status > 299) return false;
  auto page = Page::from_text(response->body);
  if (!page) return false;
  for (auto& item : progress.take(std::move(*page))) deps.show(std::move(item));
  return true;
}

std::chrono::milliseconds step(const PollDeps& deps, Progress& progress, const std::optional<std::filesystem::path>& file) {
  if (!poll(deps, progress)) return kAfterFailure;
  progress.save(file);
  return kAfterSuccess;
}

namespace {

struct Loop {
  PollDeps deps;
  Progress progress;
  std::optional<std::filesystem::path> file;
};

void run_step(std::shared_ptr<Loop> loop) {
  const auto wait = step(loop->deps, loop->progress, loop->file);
  // The wait is a main-loop timer; the next cycle runs on a worker again.
  // A cycle may wait for the keyring (a token refresh): it runs beside the page's requests, not on them.
  rt::after_main(rt::scaled(wait), [loop] { rt::spawn_long([loop] { run_step(loop); }); });
}

// The signed-in user's access token. After the user refused to unlock the keyring, cycles use only
// a token already in memory, so the poller never raises the unlock prompt again by itself; a sign-in
// or the page's own requests ask again.
std::optional<std::string> program_token() {
  auth::AuthState& state = auth::state();
  if (auth::unlock_refused()) return state.cached_access_token();
  auto token = state.access_token();
  if (!token.ok()) return std::nullopt;
  return token.value();
}

}  // namespace

void start() {
  auto loop = std::make_shared<Loop>();
  loop->deps = PollDeps{
      .token = program_token,
      .base_url = [] { return auth::state().base_url(); },
      .send = [](net::Request r) { return net::send_and_wait(std::move(r)); },
      .show = [](Delivered d) { show(std::move(d)); },
  };
  rt::spawn_long([loop] {
    if (auto dir = paths::local_data_dir(config::kIdentifier)) loop->file = *dir / "notifications.json";
    loop->progress = Progress::load(loop->file);
    run_step(loop);
  });
}

}  // namespace notifications
