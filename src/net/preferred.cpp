#include "net/preferred.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/paths.h"
#include "base/runtime.h"

namespace net {
namespace {

constexpr const char* kFileName = "preferred-address";
constexpr std::streamsize kMaxFileBytes = 4096;  // far more than any address with padding

PreferredStore& store() {
  static PreferredStore* s = new PreferredStore;
  return *s;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), kMaxFileBytes + 1);
  if (in.bad() || in.gcount() > kMaxFileBytes) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// Replaces the file as one step; any error leaves it as it was and is ignored.
void write_address(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  paths::replace_contents(path, text);
}

}  // namespace

void PreferredStore::init(const std::filesystem::path& dir) {
  const auto path = dir / kFileName;
  if (auto text = read_small_file(path)) {
    if (auto address = parse_preferred(*text)) {
      std::unique_lock lock(m_);
      address_ = address;
    }
  }
  std::call_once(file_set_, [&] {
    std::unique_lock lock(m_);
    file_ = path;
    file_ready_ = true;
  });
}

void PreferredStore::remember(const std::optional<Address>& peer) {
  if (!peer) return;
  {
    std::shared_lock lock(m_);
    if (address_ == peer) return;
  }
  std::optional<std::filesystem::path> file;
  {
    std::unique_lock lock(m_);
    address_ = peer;
    if (file_ready_) file = file_;
  }
  if (!file) return;
  // A best-effort cache: if no thread can be had for the write, it is skipped.
  rt::try_spawn_blocking([path = std::move(*file), text = peer->text()] { write_address(path, text); });
}

std::optional<Address> PreferredStore::get() const {
  std::shared_lock lock(m_);
  return address_;
}

void init(std::filesystem::path dir) { store().init(dir); }
void remember(const std::optional<Address>& peer) { store().remember(peer); }
std::optional<Address> preferred() { return store().get(); }

}  // namespace net
