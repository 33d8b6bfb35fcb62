#pragma once
// The asset scheme: local files for the page, as asset://localhost/<percent-encoded absolute path>
// (the form convertFileSrc builds), limited to a scope of directories.
//
// The scope holds directories whose files are served, without their subdirectories: the configured
// pattern ("$APPLOCALDATA/offline/*") and the directories added at run time. A requested path with a
// ".." component is refused; otherwise it is canonicalised (every symbolic link resolved) and served
// only when the canonical file lies directly inside a scope directory (as given or canonicalised), so
// no link leads outside. Byte ranges are answered with 206, and CORS headers let the shell's own
// content process the files (Web Audio, canvas).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/scheme.h"

namespace shell::asset {

inline constexpr std::string_view kScheme = "asset";

// Adds a directory to the scope (its files, not its subdirectories). Safe from any thread.
void allow_directory(const std::filesystem::path& dir);
// Sets the configured pattern, "$APPLOCALDATA/…/*", with $APPLOCALDATA standing for `local_data`.
// Without a local data directory the pattern allows nothing.
void set_configured_scope(std::string_view pattern, const std::optional<std::filesystem::path>& local_data);
// Forgets everything in the scope (tests).
void clear_scope();

// The absolute file path named by an asset URL, or nothing when the URL is not one.
std::optional<std::string> path_of(std::string_view url);

// Whether `path` (absolute, existing) may be served: no ".." component, and its canonical form lies
// directly inside a scope directory. File-system work: call off the main thread.
bool in_scope(const std::filesystem::path& path);

// A byte range of a file of `size` bytes from a Range header value. Nothing: serve the whole file
// (no header, or one this server ignores: not "bytes=", several ranges, malformed).
struct Range {
  bool satisfiable = true;
  std::uint64_t first = 0, last = 0;  // inclusive
};
std::optional<Range> parse_range(std::string_view header, std::uint64_t size);

// The content type of a served file from its leading bytes, then its extension.
std::string content_type(std::string_view path, std::string_view head);

// Answers one request completely (blocking file work): status, headers and body.
SchemeResponse serve(const SchemeRequest& request);

// The scheme handler: runs `serve` on the blocking pool and answers from there.
void handle(SchemeRequest request, Responder respond);

}  // namespace shell::asset
