/*
 * Turns address text into bytes and back, and moves a remembered address to the front of a
 * look-up's results.
 */
#include "net/address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace net {

std::optional<Address> Address::parse(std::string_view text) {
  // inet_pton takes no port, brackets, zone or short IPv4 forms, which is what the file allows.
  if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
  // inet_pton needs a terminating NUL, which a string_view does not promise.
  const std::string s(text);
  Address a;
  // IPv4 fills four bytes and leaves twelve zero, so comparing whole arrays works.
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) return a;
  a.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) return a;
  return std::nullopt;
}

std::string Address::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

std::optional<Address> parse_preferred(std::string_view contents) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = contents.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  auto last = contents.find_last_not_of(kSpace);
  return Address::parse(contents.substr(first, last - first + 1));
}

std::vector<Address> ordered(std::vector<Address> addresses, const std::optional<Address>& preferred) {
  if (preferred) {
    // A preferred address missing from the list is not added.
    std::stable_partition(addresses.begin(), addresses.end(), [&](const Address& a) { return a == *preferred; });
  }
  return addresses;
}

}  // namespace net
