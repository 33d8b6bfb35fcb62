// The desktop's colour scheme as the page receives it.
#include "window/color_scheme.h"

#include <gtest/gtest.h>

namespace {

using color_scheme::Scheme;

TEST(ColorScheme, ThePortalsValuesAndTheirRecords) {
  const struct {
    std::uint32_t portal;
    Scheme scheme;
    const char* record;
  } cases[] = {
      {0, Scheme::none, R"({"scheme":"default"})"},
      {1, Scheme::dark, R"({"scheme":"dark"})"},
      {2, Scheme::light, R"({"scheme":"light"})"},
      {3, Scheme::none, R"({"scheme":"default"})"},  // a value this program does not know: no preference
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portal);
    EXPECT_EQ(color_scheme::from_portal(c.portal), c.scheme);
    EXPECT_EQ(color_scheme::to_json(c.scheme).dump(), c.record);
  }
  EXPECT_EQ(color_scheme::current(), Scheme::none);  // before any portal answered
}

}  // namespace
