// Which addresses the main web view may show, which go to the browser, which are refused.
#include <gtest/gtest.h>

#include "window/navigation.h"

namespace {

using navigation::Decision;

TEST(Navigation, DecidesEveryKindOfAddress) {
  struct Case {
    std::string uri;
    Decision decision;
  };
  const std::vector<Case> cases{
      // The embedded client on the shell's own origin: any port, path, query and fragment.
      {"shell://localhost/index.html", Decision::allow},
      {"shell://localhost/library/playlists?x=1#top", Decision::allow},
      {"shell://localhost:8080/", Decision::allow},
      {"shell://LOCALHOST/", Decision::allow},
      {"http://shell.localhost/index.html", Decision::allow},
      {"https://shell.localhost:9/x?y#z", Decision::allow},
      {"about:blank", Decision::allow},
      // Not app addresses.
      {"about:blank#x", Decision::refuse},
      {"about:blank?x", Decision::refuse},
      {"about:srcdoc", Decision::refuse},
      {"shell://other/", Decision::refuse},
      {"shell:///index.html", Decision::refuse},
      {"ftp://shell.localhost/", Decision::refuse},
      {"http://localhost/", Decision::refuse},
      {"http://localhost:5173/", Decision::refuse},
      {"ws://localhost/", Decision::refuse},
      {"http://example.com/", Decision::refuse},
      {"http://127.0.0.1:47831/api/v1/health", Decision::refuse},
      {"mailto:someone@example.com", Decision::refuse},
      {"tel:+123", Decision::refuse},
      {"file:///etc/passwd", Decision::refuse},
      {"data:text/html,<b>x</b>", Decision::refuse},
      {"blob:shell://localhost/1234", Decision::refuse},
      {"quorvane://track/a1", Decision::refuse},
      {"javascript:alert(1)", Decision::refuse},
      {"", Decision::refuse},
      {"not a url", Decision::refuse},
      // A secure web address opens in the browser, whatever the site.
      {"https://example.com/a?b#c", Decision::open_in_browser},
      {"https://localhost/", Decision::open_in_browser},
      {"HTTPS://Example.com/", Decision::open_in_browser},
      {"https://api.quorvane.in/api/v1/health", Decision::open_in_browser},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation::decide(c.uri), c.decision) << c.uri;
}

}  // namespace
