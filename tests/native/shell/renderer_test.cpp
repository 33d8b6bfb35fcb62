/*
 * Runs a table of override strings and renderer names through compositing_for and compares the
 * compositing mode chosen for each pair. The overrides "always" and "never" decide by themselves;
 * with an empty or unknown one the renderer name decides.
 */
#include "shell/renderer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
  const char* override_value;
  std::optional<std::string> renderer;
  shell::Compositing expected;
};

TEST(Compositing, FollowsTheRendererUnlessOverridden) {
  using shell::Compositing;
  // A missing or empty renderer name counts as software rendering. The radeonsi row also contains
  // "LLVM" but expects always, so that word alone must not mark software.
  const Case cases[] = {
      {"", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::never},
      {"", "swrast", Compositing::never},
      {"", "kms_swrast", Compositing::never},
      {"", "softpipe", Compositing::never},
      {"", "Mesa Software Rasterizer", Compositing::never},
      {"", std::nullopt, Compositing::never},
      {"", "", Compositing::never},
      {"", "iris", Compositing::always},
      {"", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", Compositing::always},
      {"", "vendor driver", Compositing::always},
      {"always", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::always},
      {"never", "iris", Compositing::never},
      {"sometimes", "iris", Compositing::always},
      {"sometimes", "llvmpipe", Compositing::never},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::compositing_for(c.override_value, c.renderer), c.expected)
        << "override '" << c.override_value << "', renderer '" << c.renderer.value_or("(none)") << "'";
  }
}

}  // namespace
