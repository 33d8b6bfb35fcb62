#pragma once
// Parsing of absolute URLs and of form-encoded query texts, shared by the navigation guard, the
// deep-link router and the sign-in callback.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

// An absolute URL, parts kept as written (percent-escapes not decoded). The scheme is lower-cased;
// the host is kept as written (hosts of custom schemes are case-sensitive).
struct Url {
  std::string text;                  // the whole text as given
  std::string scheme;                // lower case
  std::optional<std::string> host;   // none: the URL has no authority ("about:blank", "x:y")
  int port = -1;                     // -1: none
  std::string path;                  // "/a/b", or an opaque path ("blank" in "about:blank")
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
