#pragma once
// Small text helpers shared by the modules.
#include <string>
#include <string_view>

namespace base {

// ASCII lower case (header names, URL schemes and hosts); other bytes are kept.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace base
