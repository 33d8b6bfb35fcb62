// A scheme answer's body on its way to the web engine.
#include "shell/schemes.h"

#include <gtest/gtest.h>

namespace {

TEST(SchemeBody, TheLargestAnswerIsHandedOverWithoutACopy) {
  std::string body(std::size_t{32} << 20, 'a');
  body.back() = 'z';
  // Taken before the move: a string this long keeps its characters on the heap, so moving it
  // passes the same address on, while a copy would show another.
  const char* buffer = body.data();
  g_autoptr(GBytes) bytes = shell::body_bytes(std::move(body));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  EXPECT_EQ(data, buffer) << "the bytes are the answer's own buffer";
  ASSERT_EQ(size, std::size_t{32} << 20);
  EXPECT_EQ(data[size - 1], 'z');

  // An empty body must still give a size of zero.
  g_autoptr(GBytes) empty = shell::body_bytes({});
  EXPECT_EQ(g_bytes_get_size(empty), 0u);
}

}  // namespace
