/*
 * Answers the page's requests for local files. A request moves to the blocking pool, where its
 * method and address are checked, the scope opens the file, and the Range header picks the bytes
 * to send. Size, leading bytes and body all come from the one descriptor the scope returned, so a
 * path that is replaced meanwhile cannot mix two files in one answer. That descriptor is closed on
 * the early error returns and otherwise handed to the response's body.
 */
#include "shell/asset.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>

#include "assets/scope.h"
#include "assets/sniff.h"
#include "base/log.h"
#include "base/runtime.h"
#include "base/text.h"
#include "config/app_config.h"

namespace shell::asset {
namespace {

namespace fs = std::filesystem;

SchemeResponse text_response(int status, std::string text) {
  SchemeResponse r;
  r.status = status;
  r.content_type = "text/plain";
  r.body = std::move(text);
  return r;
}

void add_cors(SchemeResponse& r) {
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kContentOrigin));
  r.headers.emplace_back("Access-Control-Expose-Headers", "Accept-Ranges, Content-Range, Content-Length");
}

// Field names are compared without regard to ASCII case, as HTTP requires. The first match wins,
// and an absent header reads the same as an empty one.
std::string header(const SchemeRequest& request, std::string_view name) {
  for (const auto& [k, v] : request.headers) {
    if (base::ascii_iequal(k, name)) return v;
  }
  return {};
}

// pread may deliver fewer bytes than asked, so the loop goes on at offset + done. An end of file
// before `length` bytes counts as failure.
bool read_at(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(length);
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

// Three results steer serve: nothing sends the whole file, an unsatisfiable range gives 416, and a
// satisfiable one gives 206.
std::optional<Range> parse_range(std::string_view value, std::uint64_t size) {
  // libsoup reads the header; our rules on top: one range only (several: the whole file), the end
  // clamped to the file, and a start at or past its end unsatisfiable.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  soup_message_headers_append(headers, "Range", std::string(value).c_str());
  SoupRange* ranges = nullptr;
  int count = 0;
  std::optional<Range> out;
  if (soup_message_headers_get_ranges(headers, static_cast<goffset>(size), &ranges, &count)) {
    if (count == 1) {
      // libsoup counts a suffix range back from the size: "bytes=-500" on 200 bytes starts at
      // -300, which is raised to 0 and so covers the whole file.
      const goffset first = std::max<goffset>(0, ranges[0].start), last = ranges[0].end;
      if (size == 0 || static_cast<std::uint64_t>(first) >= size) {
        out = Range{false, 0, 0};
      } else {
        // With 1000 bytes, "bytes=900-2000" becomes 900 to 999.
        out = Range{true, static_cast<std::uint64_t>(first),
                    last < 0 || static_cast<std::uint64_t>(last) >= size ? size - 1 : static_cast<std::uint64_t>(last)};
      }
    }
    soup_message_headers_free_ranges(headers, ranges);
  }
  soup_message_headers_unref(headers);
  return out;
}

// The content outranks the name. Stored downloads end in ".audio" or ".art", which the table
// lacks, so their type rests on the sniffed bytes alone. Extensions are matched with their case.
std::string content_type(std::string_view path, std::string_view c) {
  if (auto sniffed = assets::sniff(c); !sniffed.empty()) return std::string(sniffed);
  static constexpr std::pair<std::string_view, std::string_view> by_extension[] = {
      {".mp3", "audio/mpeg"}, {".flac", "audio/flac"}, {".ogg", "audio/ogg"},   {".opus", "audio/ogg"},
      {".m4a", "audio/mp4"},  {".wav", "audio/wav"},   {".png", "image/png"},   {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".webp", "image/webp"}, {".gif", "image/gif"},  {".txt", "text/plain"},
  };
  for (auto [ext, type] : by_extension) {
    if (path.ends_with(ext)) return std::string(type);
  }
  return "application/octet-stream";
}

SchemeResponse serve(const SchemeRequest& request) {
  // A preflight is answered before the address is looked at. Range has to be allowed here for page
  // scripts that send it across origins.
  if (request.method == "OPTIONS") {
    SchemeResponse r;
    r.status = 204;
    add_cors(r);
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    r.headers.emplace_back("Access-Control-Allow-Headers", "Range");
    return r;
  }
  if (request.method != "GET" && request.method != "HEAD") return text_response(405, "method not allowed");
  auto path = assets::scope::path_of(request.uri);
  if (!path) return text_response(400, "not an asset address");
  // The scope is decided on the text before the file system is touched; outside it, whether a file
  // exists there or not, the answer is the same.
  auto opened = assets::scope::open_file(*path);
  switch (opened.outcome) {
    case assets::scope::Outcome::opened: break;
    case assets::scope::Outcome::outside:
    case assets::scope::Outcome::refused: return text_response(403, "forbidden");
    case assets::scope::Outcome::missing: return text_response(404, "not found");
  }
  // From here on each early return has to close the descriptor, until FileBody receives it.
  const int fd = opened.fd;
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return text_response(500, "the file could not be read");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string head;
  read_at(fd, 0, std::min<std::uint64_t>(size, 16), head);

  SchemeResponse r;
  add_cors(r);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  // The size is unsigned, so size - 1 would wrap around for an empty file.
  std::uint64_t first = 0, last = size == 0 ? 0 : size - 1;
  bool partial = false;
  if (auto range = parse_range(header(request, "Range"), size)) {
    if (!range->satisfiable) {
      close(fd);
      r.status = 416;
      r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return r;
    }
    first = range->first;
    last = range->last;
    partial = true;
  }
  r.content_type = content_type(*path, head);
  // Both ends are inclusive: 200 to 299 is 100 bytes. An empty file needs its own case, since 0 -
  // 0 + 1 would promise one byte.
  std::uint64_t length = size == 0 ? 0 : last - first + 1;
  // The body is read from the file as the web view takes it, never whole into memory.
  r.file = std::make_shared<FileBody>(fd, first, length);
  if (partial) {
    r.status = 206;
    r.headers.emplace_back("Content-Range",
                           "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  }
  return r;
}

void handle(SchemeRequest request, Responder respond) {
  // The task owns the request and the responder, because handle returns without waiting for it;
  // respond is therefore called on the pool's thread.
  rt::spawn_blocking([request = std::move(request), respond = std::move(respond)] { respond(serve(request)); });
}

}  // namespace shell::asset
