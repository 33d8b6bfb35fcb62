/*
 * Works out where the offline directory lies and what a track's files in it are called. The path
 * is derived from the environment on each call and kept nowhere, so the functions share no state,
 * and a directory that cannot be named ends the call early. Song and artwork names grow from one
 * stem, so a track's two files differ only in their ending.
 */
#include "offline/store.h"

#include <glib.h>

#include <cerrno>

#include "assets/scope.h"
#include "config/identity.h"

namespace offline {

namespace fs = std::filesystem;

nlohmann::json Failure::to_json() const {
  return nlohmann::json{{"code", std::string(code)}, {"message", message}};
}

std::variant<fs::path, Failure> directory(const paths::EnvLookup& env) {
  auto data = paths::local_data_dir(config::kIdentifier, env);
  if (!data) return Failure::make(kUnavailable, "The app's data folder is unavailable.");
  return *data / "offline";
}

Failure write_failure(const std::error_code& error) {
  // Error numbers have a meaning only within their category, so ENOSPC is compared just for the
  // two that carry errno values.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    if (error.value() == ENOSPC) return Failure::make(kStorageFull, "Not enough free space on this computer.");
  }
  return Failure::make(kUnavailable, "The download could not be saved.");
}

std::string stem_for(std::string_view track_id) {
  std::string stem;
  const char* p = track_id.data();
  const char* end = p + track_id.size();
  size_t count = 0;
  while (p < end && count < 160) {
    auto c = static_cast<unsigned char>(*p);
    if (g_ascii_isalnum(c) || c == '-') {
      stem += static_cast<char>(c);
      ++p;
    } else {
      stem += '_';
      // One character: a whole UTF-8 sequence (an invalid byte counts on its own).
      size_t len = 1;
      if (c >= 0xf0) len = 4;
      else if (c >= 0xe0) len = 3;
      else if (c >= 0xc0) len = 2;
      // Stops at the end of the text or at the first byte that continues nothing, so a cut-off
      // sequence does not swallow the next character. "a:é" is 4 bytes but 3 characters and gives
      // "a__".
      size_t n = 1;
      while (n < len && p + n < end && (static_cast<unsigned char>(p[n]) & 0xc0) == 0x80) ++n;
      p += n;
    }
    ++count;
  }
  return stem;
}

// The longest name is 160 + 6 = 166 bytes, or 171 with ".part", within the 200 that
// is_valid_file_name accepts.
std::string file_name_for(std::string_view track_id) { return stem_for(track_id) + ".audio"; }
std::string artwork_name_for(std::string_view track_id) { return stem_for(track_id) + ".art"; }

bool is_valid_file_name(std::string_view name) {
  // Refusing a leading "." also rules out "." and ".."; the loop below leaves no path separator.
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  for (unsigned char c : name) {
    if (!g_ascii_isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::variant<std::string, Failure> offline_directory(const paths::EnvLookup& env) {
  auto dir = directory(env);
  if (auto* failure = std::get_if<Failure>(&dir)) return *failure;
  const std::string raw = std::get<fs::path>(dir).string();
  g_autofree gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  return std::string(valid);
}

std::optional<std::uint64_t> offline_free_bytes(const paths::EnvLookup& env) {
  auto dir = directory(env);
  if (auto* path = std::get_if<fs::path>(&dir)) {
    std::error_code ec;
    fs::create_directories(*path, ec);
  }
  return std::nullopt;
}

void allow_asset_access(const paths::EnvLookup& env) {
  auto dir = directory(env);
  auto* path = std::get_if<fs::path>(&dir);
  if (!path) return;
  std::error_code ec;
  fs::create_directories(*path, ec);
  assets::scope::allow_directory(*path);
  // Resolving links needs an existing directory, hence the creation first; its error is
  // overwritten here.
  auto canonical = fs::canonical(*path, ec);
  if (!ec) assets::scope::allow_directory(canonical);
}

}  // namespace offline
