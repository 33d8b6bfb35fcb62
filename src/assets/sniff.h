#pragma once
// The content type of a file from its leading bytes, for the binary formats the page loads: audio,
// pictures and fonts. One fixed table, so a file is typed the same on every machine.
#include <string_view>

namespace assets {

// The type the leading bytes `head` announce, or empty when they match none of the known formats
// (text formats included: those are typed by their name).
std::string_view sniff(std::string_view head);

}  // namespace assets
