#pragma once
// The offline store: one flat directory per user ("offline" in the local data directory) holding
// downloaded songs and artwork, the error record of every offline command, the file-name rules and
// the opening of the directory to the page's asset scheme.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/paths.h"

namespace offline {

// The error value of the offline commands, sent to the page as {"code", "message"} in that order.
struct Failure {
  std::string_view code;  // one of the codes below
  std::string message;    // a short sentence shown to the user as it stands

  static Failure make(std::string_view code, std::string message) { return Failure{code, std::move(message)}; }
  nlohmann::json to_json() const;
  bool operator==(const Failure&) const = default;
};

inline constexpr std::string_view kUnavailable = "unavailable";
inline constexpr std::string_view kNetwork = "network";
inline constexpr std::string_view kForbidden = "forbidden";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kCorrupt = "corrupt";
inline constexpr std::string_view kStorageFull = "storage_full";

// The offline directory, or {"unavailable", "The app's data folder is unavailable."} when the local
// data directory cannot be named. Touches nothing on disk; safe from any thread.
std::variant<std::filesystem::path, Failure> directory(const paths::EnvLookup& env = paths::process_env());

// A file-system error of a download's writing: {"storage_full", "Not enough free space on this
// computer."} for "no space left on device", {"unavailable", "The download could not be saved."}
// for every other error.
Failure write_failure(const std::error_code& error);

// The stem of a track id: its first 160 characters (Unicode scalar values), each ASCII letter, digit
// and "-" kept and every other character one "_".
std::string stem_for(std::string_view track_id);
// The song's file: stem + ".audio"; the artwork's: stem + ".art". A file being written carries
// ".part" behind its final name.
std::string file_name_for(std::string_view track_id);
std::string artwork_name_for(std::string_view track_id);
inline constexpr std::string_view kPartSuffix = ".part";

// A plain name directly inside the offline directory: 1 to 200 bytes of ASCII letters, digits, ".",
// "_" and "-", not beginning with ".".
bool is_valid_file_name(std::string_view name);

// offline_directory: the directory's path as text (invalid UTF-8 replaced), without creating it.
std::variant<std::string, Failure> offline_directory(const paths::EnvLookup& env = paths::process_env());

// offline_free_bytes: creates the directory (with its parents) when it can be named; always nothing.
std::optional<std::uint64_t> offline_free_bytes(const paths::EnvLookup& env = paths::process_env());

// Opens the offline directory to the asset scheme: creates it and adds it, as named and in its
// canonical form, to the scope (files only, no subdirectories). Every failure is ignored.
void allow_asset_access(const paths::EnvLookup& env = paths::process_env());

}  // namespace offline
