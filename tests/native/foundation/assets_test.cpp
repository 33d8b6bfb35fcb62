/*
 * Checks how a request URL is answered from a table of Brotli-compressed files, and which content
 * security policy goes with the answer. Fixture builds a small table in memory, and the tests pass
 * it to assets::serve with the shell origin and the configured policy. What finds no usable file
 * gets the entry document with status 200, so the tests tell a hit from a miss by type, body and
 * policy.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/serve.h"
#include "config/app_config.h"

namespace {

std::string compress(const std::string& in) {
  // The size goes in as the room available and comes back as the bytes written, which is why the
  // string is cut to it afterwards.
  size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A small table in the shape the build produces (sorted by path).
struct Fixture {
  // Holds the bytes that the entries in files point to, index for index, so it must stay unchanged
  // while the table is in use.
  std::vector<std::string> blobs;
  std::vector<assets::File> files;
  std::vector<std::string_view> hashes{"'sha256-AAA='", "'sha256-BBB='"};
  assets::Table table;

  Fixture() {
    add("/.well-known/org.flathub.VerifiedApps.txt", "");
    add("/assets/broken.css", "");  // replaced below by a stream that does not decode
    add("/assets/index-Ab-1.js", "console.log(1)");
    add("/assets/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    add("/icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    add("/index.html", "<!doctype html><html><body>app</body></html>");
    blobs[1] = "not brotli";
    // Pointers are taken only now: a growing vector moves its strings, and the replacement of
    // blobs[1] above changes both address and size.
    for (size_t i = 0; i < files.size(); ++i) {
      files[i].data = reinterpret_cast<const unsigned char*>(blobs[i].data());
      files[i].size = blobs[i].size();
    }
    table = {files, hashes};
  }
  void add(std::string_view path, const std::string& content) {
    blobs.push_back(compress(content));
    files.push_back({path, nullptr, 0});
  }
};

constexpr std::string_view kOrigin = "shell://localhost";

TEST(EmbeddedAssets, ServesByTheLookupOrder) {
  Fixture f;
  struct Case {
    const char* url;
    const char* body_start;
    const char* type;
    bool html_policy;
  };
  // The policy is expected exactly where the entry document answers. A path with %2D must find the
  // file named with a hyphen, and a foreign origin gets the entry document even though /icon.png
  // is in the table.
  const Case cases[] = {
      {"shell://localhost/", "<!doctype", "text/html", true},
      {"shell://localhost", "<!doctype", "text/html", true},
      {"shell://localhost/home?x=1#frag", "<!doctype", "text/html", true},
      {"shell://localhost/assets/index-Ab-1.js", "console", "text/javascript", false},
      {"shell://localhost/assets/index%2DAb%2D1.js", "console", "text/javascript", false},
      {"shell://localhost/assets/missing.js", "<!doctype", "text/html", true},
      {"shell://localhost/assets/logo.svg", "<svg", "image/svg+xml", false},
      {"shell://localhost/icon.png", "\x89PNG", "image/png", false},
      {"shell://localhost/.well-known/org.flathub.VerifiedApps.txt", "", "text/plain", false},
      {"shell://localhost/assets/broken.css", "<!doctype", "text/html", true},  // undecodable counts as a miss
      {"https://elsewhere.example/icon.png", "<!doctype", "text/html", true},
  };
  for (const auto& c : cases) {
    auto r = assets::serve(f.table, c.url, kOrigin, config::content_security_policy());
    EXPECT_EQ(r.status, 200) << c.url;
    // An empty body_start matches whatever comes back, so the .well-known case rests on its type
    // and the absent policy.
    EXPECT_EQ(r.body.substr(0, std::string(c.body_start).size()), c.body_start) << c.url;
    EXPECT_EQ(r.content_type, c.type) << c.url;
    EXPECT_EQ(r.content_security_policy.has_value(), c.html_policy) << c.url;
  }
}

TEST(EmbeddedAssets, HtmlPolicyAppendsScriptHashesToScriptSrcOnly) {
  Fixture f;
  auto r = assets::serve(f.table, "shell://localhost/", kOrigin, config::content_security_policy());
  ASSERT_TRUE(r.content_security_policy);
  const std::string& p = *r.content_security_policy;
  EXPECT_NE(p.find("script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "), std::string::npos) << p;
  // The hashes must stay out of this directive, because browsers ignore 'unsafe-inline' in a
  // source list that has a hash.
  EXPECT_NE(p.find("style-src 'self' 'unsafe-inline'; "), std::string::npos) << p;
  EXPECT_EQ(p.find("default-src 'self'"), 0u) << p;
  EXPECT_TRUE(p.ends_with("; frame-ancestors 'none'")) << p;
}

TEST(EmbeddedAssets, MissingEntryDocumentIs500) {
  assets::Table empty{};
  auto r = assets::serve(empty, "shell://localhost/x", kOrigin, "default-src 'self'");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body, "asset not found: x");
}

TEST(ContentSecurityPolicy, HasTheDirectivesInOrder) {
  const std::string& p = config::content_security_policy();
  const char* order[] = {"default-src ", "script-src ", "style-src ", "font-src ", "img-src ", "media-src ",
                         "connect-src ", "worker-src ", "object-src ", "base-uri ", "form-action ", "frame-ancestors "};
  size_t at = 0;
  for (const char* d : order) {
    // Each search starts where the previous directive was found, so one that stands too early in
    // the policy is missed and fails the test.
    size_t found = p.find(d, at);
    ASSERT_NE(found, std::string::npos) << d;
    at = found;
  }
  EXPECT_NE(p.find(std::string("connect-src 'self' ipc: http://ipc.localhost http://api.localhost api://localhost ") +
                   config::service_origin() + " " + config::websocket_origin() + ";"),
            std::string::npos);
  EXPECT_EQ(p.back(), '\'');
}

}  // namespace
