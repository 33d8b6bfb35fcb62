/*
 * Answers requests for the embedded web client out of a table of brotli-compressed files. serve
 * turns the URL into a table path and tries up to four keys in turn; get looks each one up by
 * binary search and unpacks the file whole into memory. The unpacked bytes then help decide the
 * content type, and a key ending in .html also gets the policy extended with the script hashes.
 * Nothing is cached here, so a file is decompressed again for each request.
 */
#include "assets/serve.h"

#include "assets/sniff.h"
#include "base/text.h"

#include <brotli/decode.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace assets {
namespace {

const File* find(const Table& table, std::string_view key) {
  // lower_bound gives the first path not less than the key, so a miss can still point at a
  // neighbour; the equality check below tells the two apart. The files must be sorted in the same
  // byte order.
  auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                             [](const File& f, std::string_view k) { return f.path < k; });
  if (it == table.files.end() || it->path != key) return nullptr;
  return &*it;
}

std::optional<std::string> decompress(const File& file) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  out.reserve(file.size);
  const uint8_t* next_in = file.data;
  size_t avail_in = file.size;
  std::array<uint8_t, 65536> buf;
  BrotliDecoderResult r;
  // Each round moves one 64 KiB buffer into out and goes on only while the decoder has more to
  // hand over. A truncated stream ends the loop asking for input and fails the test below.
  do {
    uint8_t* next_out = buf.data();
    size_t avail_out = buf.size();
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  // Bytes left over after a complete stream count as damage too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}


bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string_view by_extension(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {".html", "text/html"},         {".htm", "text/html"},
      {".js", "text/javascript"},     {".mjs", "text/javascript"},
      {".css", "text/css"},           {".svg", "image/svg+xml"},
      {".png", "image/png"},          {".gif", "image/gif"},
      {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},        {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "application/font-woff"}, {".woff", "application/font-woff"},
      {".json", "application/json"},  {".txt", "text/plain"},
      {".webmanifest", "application/manifest+json"},
  };
  for (auto& [ext, type] : table) {
    if (ends_with(path, ext)) return type;
  }
  // Client-side routes without an extension, such as "settings", end up here.
  return "text/html";
}

// An HTML document: after optional white space, a doctype or one of the usual opening tags.
std::string_view sniff_document(std::string_view c) {
  size_t i = 0;
  while (i < c.size() && (c[i] == ' ' || c[i] == '\t' || c[i] == '\n' || c[i] == '\r')) ++i;
  std::string head;
  // Sixteen bytes are enough: the longest tag, "<!doctype html", has 14.
  for (size_t j = i; j < c.size() && j < i + 16; ++j) head += static_cast<char>(g_ascii_tolower(c[j]));
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<script", "<!--"}) {
    if (std::string_view(head).substr(0, tag.size()) == tag) return "text/html";
  }
  return {};
}

}  // namespace

std::optional<std::string> get(const Table& table, std::string_view key) {
  const File* f = find(table, key);
  if (!f || !f->data) return std::nullopt;
  return decompress(*f);
}

std::string policy_for_document(const Table& table, std::string_view policy, std::string_view /*html_key*/) {
  std::string out;
  size_t start = 0;
  // With the hash 'sha256-A', "default-src 'self'; script-src 'self'" becomes "default-src 'self';
  // script-src 'self' 'sha256-A'". A policy ending in ";" yields one last empty piece, which is
  // skipped.
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view d = policy.substr(start, end - start);
    while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    if (!d.empty()) {
      std::string directive(d);
      // The whole name up to the first space is compared, so script-src-elem stays unchanged.
      if (d.substr(0, d.find(' ')) == "script-src") {
        // The document has no inline scripts, so only the embedded scripts' hashes are added.
        for (auto h : table.script_hashes) {
          directive += ' ';
          directive += h;
        }
      }
      if (!out.empty()) out += "; ";
      out += directive;
    }
    start = end + 1;
  }
  return out;
}

std::string content_type(std::string_view path, std::string_view content) {
  if (ends_with(path, ".svg")) return "image/svg+xml";
  std::string_view sniffed = sniff(content);
  if (sniffed.empty()) sniffed = sniff_document(content);
  if (sniffed.empty() || sniffed == "text/plain") return std::string(by_extension(path));
  return std::string(sniffed);
}

Response serve(const Table& table, std::string_view url, std::string_view origin, std::string_view policy) {
  // 1-4: the path of the request.
  std::string_view u = url.substr(0, url.find_first_of("?#"));
  std::string_view rest = u.starts_with(origin) ? u.substr(origin.size()) : std::string_view{};
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Decoding follows the cut at "?" and "#", so an encoded %3F stays in the path. "/settings/?x=1"
  // on the origin becomes "settings" and is looked up as "/settings", "/settings.html",
  // "/settings/index.html" and "/index.html".
  std::string path = base::percent_decode_utf8(rest);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  // 5-6: the first candidate that exists and decompresses.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    auto content = get(table, key);
    if (!content) continue;
    Response r;
    r.content_type = content_type(path, *content);
    // The key is tested, not the path: the route "settings" may be answered by "/index.html".
    if (ends_with(key, ".html")) r.content_security_policy = policy_for_document(table, policy, key);
    r.body = std::move(*content);
    return r;
  }
  // Reached only when even "/index.html" is absent or does not unpack.
  return Response{500, "text/plain", "asset not found: " + path, std::nullopt};
}

}  // namespace assets
