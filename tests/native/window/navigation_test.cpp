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
      // A secure web address opens in the browser when the opener may open it, and only then.
      {"https://accounts.google.com/o/oauth2/auth?x=1", Decision::open_in_browser},
      {"https://discord.com/invite/x?y#z", Decision::open_in_browser},
      {"HTTPS://GitHub.com/", Decision::open_in_browser},
      {"https://github.com:443/login", Decision::open_in_browser},
      {"https://example.com/a?b#c", Decision::refuse},
      {"https://localhost/", Decision::refuse},
      {"HTTPS://Example.com/", Decision::refuse},
      {"https://github.com.evil.example/", Decision::refuse},
      {"https://evil.example/https://github.com/", Decision::refuse},
      {"https://github.com:8443/", Decision::refuse},
      {"https://user@evil.example/", Decision::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation::decide(c.uri), c.decision) << c.uri;
}

}  // namespace
