#pragma once
// The asset scheme: local files for the page, as asset://localhost/<percent-encoded absolute path>
// (the form convertFileSrc builds), limited to the scope of assets/scope.h: the scope is checked
// before the file is touched, the file is opened below its allowed directory without following any
// link, and a path outside the scope gets the same answer whether or not it exists. Byte ranges are
// answered with 206, and CORS headers let the shell's own content process the files (Web Audio,
// canvas).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/scheme.h"

namespace shell::asset {

inline constexpr std::string_view kScheme = "asset";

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
