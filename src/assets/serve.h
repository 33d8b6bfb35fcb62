#pragma once
// Serving the embedded web client on the shell's content origin.
#include <optional>
#include <string>
#include <string_view>

#include "assets/table.h"

namespace assets {

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // HTML documents only
};

// The decompressed content of the file at `key` ("/index.html"), or nothing when there is no such
// file or its stream does not decompress.
std::optional<std::string> get(const Table& table, std::string_view key);

// The content-security policy sent with an HTML document: `policy` with the table's script hashes
// (and the document's inline-script hashes, of which there are none) appended to script-src.
std::string policy_for_document(const Table& table, std::string_view policy, std::string_view html_key);

// The content type of `content` requested as `path`: ".svg" by its extension; otherwise sniffed from
// the leading bytes, falling back to the extension when that finds nothing or plain text.
std::string content_type(std::string_view path, std::string_view content);

// Answers one request for `url` on `origin`: files by exact path, then path + ".html",
// path + "/index.html", and finally the entry document, so client-side routes load the app.
Response serve(const Table& table, std::string_view url, std::string_view origin, std::string_view policy);

}  // namespace assets
