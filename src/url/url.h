#pragma once
// Parsing of absolute URLs and of form-encoded query texts, shared by the navigation guard, the
// deep-link router and the sign-in callback. Links are read as the web engine reads them (the WHATWG
// URL rules), so a link that the page or the browser accepts is never dropped here: a stray "%" stays
// as written, spaces in the path, query and fragment become "%20".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

// An absolute URL, parts as the parser serialises them: percent-escapes are never decoded, and
// only characters a URL cannot hold as they are get escaped. The scheme is lower-cased. The host of
// http, https, ws, wss, ftp and file is a lower-case domain or an IP address in its canonical form
// ("[::1]" with brackets); the host of any other scheme is kept as written (hosts of custom schemes
// are case-sensitive).
struct Url {
  std::string text;                  // the whole text as given
  std::string scheme;                // lower case
  std::optional<std::string> userinfo;  // the credentials before the host's "@", as written; none without "@"
  std::optional<std::string> host;   // none: the URL has no authority ("about:blank", "x:y")
  int port = -1;                     // -1: none, or the scheme's default port
  std::string path;                  // "/a/b" with "." and ".." resolved, or an opaque path ("blank" in "about:blank")
  std::optional<std::string> query;  // without the "?"
  std::optional<std::string> fragment;
};

// Nothing when the text is not an absolute URL.
std::optional<Url> parse(std::string_view text);

// The path's segments after its leading "/", empty pieces dropped, escapes kept. Empty when the
// path does not begin with "/".
std::vector<std::string> path_segments(const Url& u);

// An application/x-www-form-urlencoded text as its pairs, in order, duplicates kept: split at "&",
// empty pieces skipped, each piece split at its first "=", "+" read as a space, percent-escapes
// decoded, bytes that are not UTF-8 replaced by U+FFFD.
using Pairs = std::vector<std::pair<std::string, std::string>>;
Pairs form_pairs(std::string_view query);

}  // namespace url
