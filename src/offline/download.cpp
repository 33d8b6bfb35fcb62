#include "offline/download.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "base/runtime.h"
#include "net/http.h"
#include "offline/cancels.h"
#include "host/host.h"
#include "url/url.h"

namespace offline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a download waits for the answer's head, and for each further chunk of the body.
constexpr std::chrono::milliseconds kHeadWait = 30s;
constexpr std::chrono::milliseconds kChunkWait = 30s;
// The whole artwork request.
constexpr std::chrono::milliseconds kArtworkTime = 30s;
// How often a wait looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelPoll = 50ms;
// When a download replaces a stored file, its written bytes are handed to the disk in steps of this
// size while the body still arrives, so the sync before the rename only waits for the last step.
constexpr std::uint64_t kWritebackStep = 4u << 20;

// Final names being written or removed: one at a time per name, so two downloads that map to one name
// never share a ".part" file and the stored file is always one whole answer, and a removal never
// comes between a download's last write and its rename (which would bring the file back).
class NameLocks {
 public:
  // Waits until `name` is free and takes it; false when `stop` turns true first.
  bool acquire(const std::string& name, const std::function<bool()>& stop) {
    std::unique_lock lock(m_);
    while (busy_.contains(name)) {
      if (stop && stop()) return false;
      cv_.wait_for(lock, kCancelPoll);
    }
    busy_.insert(name);
    return true;
  }
  void release(const std::string& name) {
    std::lock_guard lock(m_);
    busy_.erase(name);
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::set<std::string> busy_;
};
NameLocks& name_locks() {
  static NameLocks* locks = new NameLocks;
  return *locks;
}

class NameLock {
 public:
  NameLock(std::string name, const std::function<bool()>& stop) : name_(std::move(name)) {
    held_ = name_locks().acquire(name_, stop);
  }
  ~NameLock() {
    if (held_) name_locks().release(name_);
  }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;
  bool held() const { return held_; }

 private:
  std::string name_;
  bool held_ = false;
};

std::error_code last_error() { return {errno, std::generic_category()}; }

// An open file descriptor, closed when it goes away.
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }
  // Syncs (when `durable`) and closes; the first error.
  std::error_code finish(bool durable = true) {
    std::error_code ec;
    if (durable && fsync(fd_) != 0) ec = last_error();
    if (::close(fd_) != 0 && !ec) ec = last_error();
    fd_ = -1;
    return ec;
  }

 private:
  int fd_;
};

// Creates or truncates the ".part" file (mode 0666 less the umask). A link planted under that name is
// refused, never written through.
int open_part(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
}

std::error_code write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);  // a write that takes nothing
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// An address the clients can fetch: parses as an absolute URL with a host.
enum class Address { invalid, other_scheme, web };
Address check_address(const std::string& text) {
  auto u = url::parse(text);
  if (!u) return Address::invalid;
  if (u->scheme != "http" && u->scheme != "https") return Address::other_scheme;
  return net::is_sendable_web_url(text) ? Address::web : Address::invalid;
}

void emit_progress(const Progress& p) {
  if (shell::Host* h = shell::host()) h->emit_ordered(kProgressEvent, p.to_json());  // a failure is ignored
}

// Where a download is written: the offline directory, created with its parents, and the final and
// ".part" paths of `name` in it.
struct Target {
  std::string name;
  fs::path final_path, part;
};
std::variant<Target, Failure> prepare_target(std::string name, const paths::EnvLookup& env) {
  auto dir = directory(env);
  if (auto* f = std::get_if<Failure>(&dir)) return *f;
  const fs::path& d = std::get<fs::path>(dir);
  std::error_code ec;
  fs::create_directories(d, ec);
  if (ec) return write_failure(ec);
  fs::path final_path = d / name;
  fs::path part = d / (name + std::string(kPartSuffix));
  return Target{std::move(name), std::move(final_path), std::move(part)};
}

Failure cancelled() { return Failure::make(kCancelled, "Cancelled."); }
Failure connection_lost() { return Failure::make(kNetwork, "Connection lost."); }
Failure incomplete() { return Failure::make(kCorrupt, "The download was incomplete."); }

// The transfer stage of a song download: the body into the ".part" file. Gives the bytes written.
// `durable`: the file reaches the disk before the stage ends (it is to replace a stored file).
std::variant<std::uint64_t, Failure> fetch(const std::string& track_id, const std::string& url, const fs::path& part,
                                           bool durable, const std::atomic<bool>& cancel) {
  auto stream = net::open_stream({.url = url, .timeout = 0ms});

  // The head: bounded, and a cancel ends the wait.
  const auto head_deadline = std::chrono::steady_clock::now() + rt::scaled(kHeadWait);
  for (;;) {
    if (cancel.load()) return cancelled();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return connection_lost();
    auto w = stream->wait_head(std::min(left, kCancelPoll));
    if (w == net::Stream::Wait::ready) break;
    if (w != net::Stream::Wait::pending) return connection_lost();
  }
  const int status = stream->head().status;
  if (status == 401 || status == 403) return Failure::make(kForbidden, "This song can't be downloaded.");
  if (status < 200 || status > 299) return Failure::make(kUnavailable, "The song's source did not answer.");
  const std::uint64_t total = stream->head().length;

  File file(open_part(part));
  if (file.fd() < 0) return write_failure(last_error());
  std::uint64_t received = 0, written_back = 0;
  ProgressCounter progress;
  std::string chunk;
  for (;;) {
    if (cancel.load()) return cancelled();
    auto w = stream->next(rt::scaled(kChunkWait), chunk);
    if (w == net::Stream::Wait::pending) return Failure::make(kNetwork, "The download stalled.");
    if (w == net::Stream::Wait::failed) return connection_lost();
    if (w == net::Stream::Wait::incomplete) return incomplete();  // ended before its announced length
    if (w == net::Stream::Wait::end) break;
    if (auto ec = write_all(file.fd(), chunk.data(), chunk.size())) return write_failure(ec);
    received += chunk.size();
    if (durable && received - written_back >= kWritebackStep) {
      // Starts the write-out without waiting for it; an error here shows again at the sync.
      (void)sync_file_range(file.fd(), static_cast<off_t>(written_back), static_cast<off_t>(received - written_back),
                            SYNC_FILE_RANGE_WRITE);
      written_back = received;
    }
    if (progress.due(received)) emit_progress({track_id, received, total});
  }
  // A replacement is synced before the rename, so a stored file is never swapped for one still in
  // the cache only. A new file is not: after a crash it is at worst short, which the size check of
  // the stored downloads tells, and the wait for the disk would cost a large part of the download.
  if (auto ec = file.finish(durable)) return write_failure(ec);
  if (received == 0 || (total != 0 && total != received)) return incomplete();
  return received;
}

}  // namespace

nlohmann::ordered_json Saved::to_json() const {
  nlohmann::ordered_json j;
  j["fileName"] = file_name;
  j["bytes"] = bytes;
  return j;
}

nlohmann::ordered_json Progress::to_json() const {
  nlohmann::ordered_json j;
  j["trackId"] = track_id;
  j["received"] = received;
  j["total"] = total;
  return j;
}

std::variant<Saved, Failure> offline_download(const std::string& track_id, const std::string& url,
                                              const paths::EnvLookup& env) {
  switch (check_address(url)) {
    case Address::invalid: return Failure::make(kUnavailable, "The song's source is not a valid address.");
    case Address::other_scheme: return Failure::make(kUnavailable, "The song's source is not a web address.");
    case Address::web: break;
  }
  auto target = prepare_target(file_name_for(track_id), env);
  if (auto* f = std::get_if<Failure>(&target)) return *f;
  const auto& [name, final_path, part] = std::get<Target>(target);

  CancelFlag flag = register_download(track_id);
  // Another download of the same final name runs first; this one can be cancelled meanwhile.
  NameLock lock(final_path.string(), [&] { return flag->load(); });
  if (!lock.held()) {
    unregister_download(track_id, flag);
    return cancelled();
  }
  std::error_code lookup_error;  // unknown counts as a replacement
  const bool replaces = fs::symlink_status(final_path, lookup_error).type() != fs::file_type::not_found;
  auto fetched = fetch(track_id, url, part, replaces, *flag);
  unregister_download(track_id, flag);
  if (auto* f = std::get_if<Failure>(&fetched)) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return *f;
  }
  // Renamed straight over an earlier file: a failed rename leaves that file as it was.
  if (std::rename(part.c_str(), final_path.c_str()) != 0) return write_failure(last_error());
  return Saved{name, std::get<std::uint64_t>(fetched)};
}

std::variant<std::string, Failure> offline_save_artwork(const std::string& track_id, const std::string& url,
                                                        const paths::EnvLookup& env) {
  switch (check_address(url)) {
    case Address::invalid: return Failure::make(kUnavailable, "Not a valid address.");
    case Address::other_scheme: return Failure::make(kUnavailable, "Not a web address.");
    case Address::web: break;
  }
  if (auto u = url::parse(url); !u || u->scheme != "https") return Failure::make(kUnavailable, "Not a web address.");

  // The client's own time-out covers connecting, the head and the whole body.
  const auto limit = rt::scaled(kArtworkTime);
  auto stream = net::open_stream({.url = url, .timeout = limit, .https_only = true});
  // The waits themselves only guard against a client that never ends the transfer.
  const auto guard = limit + 5s;
  if (stream->wait_head(guard) != net::Stream::Wait::ready) return connection_lost();
  const int status = stream->head().status;
  if (status < 200 || status > 299) return Failure::make(kUnavailable, "The artwork did not load.");
  std::string body, chunk;
  for (;;) {
    auto w = stream->next(guard, chunk);
    if (w == net::Stream::Wait::end) break;
    if (w != net::Stream::Wait::ready) return connection_lost();
    body += chunk;
    // Too large already: refused now rather than after reading (and decoding) the rest.
    if (body.size() > kMaxArtworkBytes) return Failure::make(kCorrupt, "Not artwork.");
  }
  stream.reset();
  if (body.empty()) return Failure::make(kCorrupt, "Not artwork.");

  auto target = prepare_target(artwork_name_for(track_id), env);
  if (auto* f = std::get_if<Failure>(&target)) return *f;
  const auto& [name, final_path, part] = std::get<Target>(target);

  NameLock lock(final_path.string(), nullptr);
  File file(open_part(part));
  if (file.fd() < 0) return write_failure(last_error());
  if (auto e = write_all(file.fd(), body.data(), body.size())) return write_failure(e);
  if (auto e = file.finish()) return write_failure(e);
  if (std::rename(part.c_str(), final_path.c_str()) != 0) return write_failure(last_error());
  return name;
}

std::vector<std::string> offline_files(const paths::EnvLookup& env) {
  std::vector<std::string> names;
  auto dir = directory(env);
  auto* d = std::get_if<fs::path>(&dir);
  if (!d) return names;
  DIR* handle = opendir(d->c_str());
  if (!handle) return names;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(handle);
    if (!entry) break;  // the end, or an error: the names so far
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
    names.emplace_back(name);
  }
  closedir(handle);
  return names;
}

bool offline_verify(const std::string& file_name, std::uint64_t bytes, const paths::EnvLookup& env) {
  if (!is_valid_file_name(file_name)) return false;
  auto dir = directory(env);
  auto* d = std::get_if<fs::path>(&dir);
  if (!d) return false;
  struct stat st{};
  if (::stat((*d / file_name).c_str(), &st) != 0) return false;  // follows links
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == bytes;
}

std::optional<Failure> offline_remove(const std::string& file_name, const paths::EnvLookup& env) {
  if (!is_valid_file_name(file_name)) return Failure::make(kUnavailable, "Not a downloaded song.");
  auto dir = directory(env);
  if (auto* f = std::get_if<Failure>(&dir)) return *f;
  const fs::path file = std::get<fs::path>(dir) / file_name;
  // A download of this name (or of the name whose ".part" this is) finishes first: its rename would
  // otherwise put the file back after the removal.
  std::string_view final_name = file_name;
  if (final_name.ends_with(kPartSuffix) && final_name.size() > kPartSuffix.size()) final_name.remove_suffix(kPartSuffix.size());
  NameLock lock((std::get<fs::path>(dir) / final_name).string(), nullptr);
  // unlink removes a link itself and never a directory.
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return Failure::make(kUnavailable, "The file could not be deleted.");
}

}  // namespace offline
