#pragma once
// IP addresses of the resolver and the remembered preferred address.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// An IPv4 (4 bytes) or IPv6 (16 bytes) address, without port.
struct Address {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4

  // An IPv4 dotted quad or an IPv6 address in text form; no port, brackets or zone.
  static std::optional<Address> parse(std::string_view text);
  // The standard text form (dotted quad, or the shortest colon notation).
  std::string text() const;

  // Same family and same bytes: an IPv4-mapped IPv6 address never equals its IPv4 form.
  friend bool operator==(const Address&, const Address&) = default;
};

// The contents of the "preferred-address" file: whitespace at both ends is ignored.
std::optional<Address> parse_preferred(std::string_view contents);

// The look-up's addresses with every address equal to `preferred` moved to the front; both groups
// keep the system's order.
std::vector<Address> ordered(std::vector<Address> addresses, const std::optional<Address>& preferred);

}  // namespace net
