/*
 * Keeps one process-wide list of allowed directories and opens only regular files lying directly
 * in one of them. Every addition goes through allow_directory, so entries share one normalised
 * spelling, which locate relies on when it compares text. path_of turns an address into the kind
 * of path locate takes, and open_file runs locate before touching the disk. environment_text and
 * import_directories are the two ends of handing the list to another process.
 */
#include "assets/scope.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/text.h"

namespace assets::scope {
namespace {

namespace fs = std::filesystem;

struct Dirs {
  // Guards list. It is not recursive, so allowed_dir and allow_directory must not be called with
  // it held.
  std::mutex m;
  std::vector<std::string> list;  // absolute, normalised, without a trailing separator
};
Dirs& dirs() {
  // Never deleted, so threads still running while the process exits can use it.
  static Dirs* d = new Dirs;
  return *d;
}

// A lone "/" stays as it is, so the root directory does not become an empty string.
std::string without_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Whole strings must match, so allowing "/data" does not allow "/data/sub".
bool allowed_dir(const std::string& dir) {
  std::lock_guard lock(dirs().m);
  for (const auto& d : dirs().list) {
    if (d == dir) return true;
  }
  return false;
}

}  // namespace

void allow_directory(const fs::path& dir) {
  if (!dir.is_absolute()) return;
  // Normalising works on text alone: "/data/./offline/" becomes "/data/offline", and symbolic
  // links are not resolved.
  std::string d = without_trailing_slash(dir.lexically_normal().string());
  std::lock_guard lock(dirs().m);
  for (const auto& existing : dirs().list) {
    if (existing == d) return;
  }
  dirs().list.push_back(std::move(d));
}

std::string environment_text() {
  std::lock_guard lock(dirs().m);
  std::string text;
  for (const auto& existing : dirs().list) {
    if (existing.find('\n') == std::string::npos) text += existing + '\n';
  }
  return text;
}

void export_to_environment() { setenv(kEnvironment, environment_text().c_str(), 1); }

void import_directories(std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    // The last line may lack its line break; the rest of the text is then consumed and the loop
    // ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() != '/') continue;
    allow_directory(line);
    std::error_code ec;
    auto canonical = fs::canonical(line, ec);
    // A directory that does not exist yet has no canonical form and stays allowed only as written.
    if (!ec) allow_directory(canonical);
  }
}

void set_configured(std::string_view pattern, const std::optional<fs::path>& local_data) {
  constexpr std::string_view var = "$APPLOCALDATA";
  if (!local_data || !pattern.starts_with(var) || !pattern.ends_with("/*")) return;
  std::string rest(pattern.substr(var.size(), pattern.size() - var.size() - 2));
  allow_directory(fs::path(local_data->string() + rest));
}

void clear() {
  std::lock_guard lock(dirs().m);
  dirs().list.clear();
}

std::optional<std::string> path_of(std::string_view url) {
  constexpr std::string_view prefix = "asset://localhost/";
  if (url.size() < prefix.size() || g_ascii_strncasecmp(url.data(), prefix.data(), prefix.size()) != 0) {
    return std::nullopt;
  }
  std::string_view encoded = url.substr(prefix.size());
  // Cut before decoding, so an escaped "%3F" or "%23" remains part of the file name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  // A path is bytes: no UTF-8 check here; a decoded NUL byte is refused.
  std::string path = base::percent_decode(encoded);
  // The system calls would stop at a NUL and open a different, shorter name.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

std::optional<Location> locate(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  // Every component as written: no "." or "..", and no empty one except the leading root.
  size_t start = 1;
  // The bound includes the size so that a trailing slash yields an empty last part: "/data/" is
  // refused, and so is "/".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  const size_t slash = path.rfind('/');
  std::string dir = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
  if (!allowed_dir(dir)) return std::nullopt;
  return Location{std::move(dir), std::string(path.substr(slash + 1))};
}

Opened open_file(std::string_view path) {
  auto where = locate(path);
  if (!where) return {Outcome::outside};
  // The allowed directory is the program's own choice and is opened as it was given; below it no link
  // is followed.
  int dir = open(where->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {errno == ENOENT ? Outcome::missing : Outcome::refused};
  // With O_NOFOLLOW a symbolic link as the final name fails to open and is reported as refused.
  int fd = openat(dir, where->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // Saved at once, since close may overwrite errno.
  const int open_error = errno;
  close(dir);
  if (fd < 0) return {open_error == ENOENT ? Outcome::missing : Outcome::refused};
  struct stat st{};
  // Checks the open descriptor, not the path, so the file tested is the very one returned.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {Outcome::refused};
  }
  // Reads of a regular file do not block on O_NONBLOCK; it only kept a FIFO from holding the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {Outcome::opened, fd};
}

}  // namespace assets::scope
