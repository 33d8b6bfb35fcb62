#include "auth/file_vault.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace file_vault {
namespace {
std::mutex dir_m;
std::optional<std::filesystem::path> dir_value;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
}  // namespace

void set_dir(const std::filesystem::path& dir) {
  std::lock_guard lock(dir_m);
  if (!dir_value) dir_value = dir;
}

std::optional<std::filesystem::path> dir() {
  std::lock_guard lock(dir_m);
  return dir_value;
}

std::string file_name(std::string_view account) {
  std::string name = "session-";
  for (size_t i = 0; i < account.size(); ++i) {
    auto c = static_cast<unsigned char>(account[i]);
    if (g_ascii_isalnum(c) || c == '-') {
      name += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {
      // One "_" per character: continuation bytes of a multi-byte character add nothing.
      name += '_';
    }
  }
  return name;
}

std::optional<std::filesystem::path> path(std::string_view account) {
  auto d = dir();
  if (!d) return std::nullopt;
  return *d / file_name(account);
}

std::filesystem::path temporary_of(const std::filesystem::path& file) {
  auto tmp = file;
  tmp += ".partial";
  return tmp;
}

std::optional<std::string> read_at(const std::filesystem::path& file) {
  // The vault is a regular file of our own: a link in its place is not followed, and anything else
  // (a FIFO, a device, a folder) is refused without waiting on it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (content.empty() || !g_utf8_validate_len(content.data(), content.size(), nullptr)) return std::nullopt;
  return content;
}

bool write_at(const std::filesystem::path& file, std::string_view token) {
  // One write at a time in this process; each write also has a temporary file of its own, so a
  // writer can never move another's half-written file into place.
  static std::mutex write_m;
  std::lock_guard lock(write_m);

  std::error_code ec;
  const auto folder = file.parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec || ::chmod(folder.c_str(), 0700) != 0) return false;

  // A fresh regular file of our own: mkostemp creates it with O_EXCL (never through a planted link)
  // and mode 0600.
  std::string tmp = temporary_of(file).string() + "-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, token) && ::fsync(fd) == 0 &&
            ::rename(tmp.c_str(), file.c_str()) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here does not undo the write.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void remove_at(const std::filesystem::path& file) {
  ::unlink(file.c_str());
  // Temporary files left by interrupted writes: the vault's own name followed by ".partial".
  const std::string prefix = temporary_of(file).filename().string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ::unlink(entry.path().c_str());
  }
}

}  // namespace file_vault
