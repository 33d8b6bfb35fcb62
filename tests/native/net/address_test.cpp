/*
 * Checks how address text is parsed, how the contents of a preferred-address file are read, and
 * how a preferred address reorders looked-up ones. The tests are tables run through one loop,
 * where a null expected text means that the input must be rejected. Parsed results are compared
 * through their text form, so the canonical spelling is checked along with acceptance.
 */
#include <gtest/gtest.h>

#include "net/address.h"

namespace {

using net::Address;

// Dereferences the result unchecked, so it is only for text that is known to parse.
Address A(const char* text) { return *Address::parse(text); }
std::vector<Address> list(std::initializer_list<const char*> texts) {
  std::vector<Address> out;
  for (auto t : texts) out.push_back(A(t));
  return out;
}

TEST(Address, ParsesOnlyPlainAddresses) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: rejected
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"2001:db8:0:0:0:0:0:1", "2001:db8::1"},
      {"::1", "::1"},
      {"::ffff:192.0.2.7", "::ffff:192.0.2.7"},
      {"192.0.2.7:443", nullptr},
      {"[2001:db8::1]", nullptr},
      {"fe80::1%eth0", nullptr},
      {"192.0.2", nullptr},
      {"192.0.2.256", nullptr},
      {"example.com", nullptr},
      {"", nullptr},
      {" 192.0.2.7", nullptr},
  };
  for (const auto& c : cases) {
    auto a = Address::parse(c.text);
    if (c.expected) {
      ASSERT_TRUE(a) << c.text;
      // The text is normalised, not echoed: "2001:db8:0:0:0:0:0:1" comes back as "2001:db8::1".
      EXPECT_EQ(a->text(), c.expected) << c.text;
    } else {
      EXPECT_FALSE(a) << c.text;
    }
  }
}

TEST(Address, MappedAddressIsNotItsIpv4Form) {
  EXPECT_NE(A("::ffff:192.0.2.7"), A("192.0.2.7"));
  EXPECT_EQ(A("2001:db8::1"), A("2001:db8:0:0:0:0:0:1"));
}

TEST(PreferredFile, Contents) {
  struct Case {
    const char* contents;
    const char* expected;
  } cases[] = {
      {"  192.0.2.7  \n", "192.0.2.7"},
      {"\t2001:db8::1\r\n", "2001:db8::1"},
      {"192.0.2.7", "192.0.2.7"},
      {"not an address", nullptr},
      {"192.0.2.7:443", nullptr},
      {"[2001:db8::1]", nullptr},
      {"", nullptr},
      {" \n", nullptr},
      {"192.0.2.7\n198.51.100.1", nullptr},
  };
  for (const auto& c : cases) {
    auto a = net::parse_preferred(c.contents);
    if (c.expected) {
      ASSERT_TRUE(a) << c.contents;
      EXPECT_EQ(a->text(), c.expected);
    } else {
      EXPECT_FALSE(a) << c.contents;
    }
  }
}

TEST(Ordered, PreferredAddressFirstOthersInSystemOrder) {
  struct Case {
    std::vector<Address> looked_up;
    std::optional<Address> preferred;
    std::vector<Address> expected;
  } cases[] = {
      {list({"2001:db8::1", "198.51.100.1", "198.51.100.2", "198.51.100.3"}), A("198.51.100.2"),
       list({"198.51.100.2", "2001:db8::1", "198.51.100.1", "198.51.100.3"})},
      // Not among the results: unchanged.
      {list({"198.51.100.1", "198.51.100.3"}), A("192.0.2.7"), list({"198.51.100.1", "198.51.100.3"})},
      // Nothing preferred: unchanged.
      {list({"198.51.100.3", "198.51.100.1"}), std::nullopt, list({"198.51.100.3", "198.51.100.1"})},
      // Repeated entries of the preferred address all move, in order.
      {list({"198.51.100.1", "198.51.100.2", "198.51.100.3", "198.51.100.2"}), A("198.51.100.2"),
       list({"198.51.100.2", "198.51.100.2", "198.51.100.1", "198.51.100.3"})},
      // An IPv4 preference does not pull its mapped IPv6 form.
      {list({"::ffff:198.51.100.2", "198.51.100.1"}), A("198.51.100.2"), list({"::ffff:198.51.100.2", "198.51.100.1"})},
      {list({}), A("198.51.100.2"), list({})},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Comparing whole vectors checks order and count together: in the repeated case .1, .2, .3, .2
    // with .2 preferred must give .2, .2, .1, .3, with no entry lost or merged.
    EXPECT_EQ(net::ordered(cases[i].looked_up, cases[i].preferred), cases[i].expected) << "case " << i;
  }
}

}  // namespace
