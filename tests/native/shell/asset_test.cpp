// The asset scheme: addresses, scope with its escapes, byte ranges, content types and CORS.
#include "assets/scope.h"
#include "shell/asset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using shell::SchemeRequest;
using shell::SchemeResponse;

std::string header(const SchemeResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "<none>";
}

// The body as the web view reads it: from the answer's file range, or its text.
std::string body_of(const SchemeResponse& r) {
  // When a file range is present it takes precedence and the text body is ignored.
  if (!r.file) return r.body;
  std::string out(r.file->length, '\0');
  // The buffer is sized to the promised length beforehand, so a short or failed read shows up as a
  // count mismatch. pread takes its own offset and leaves the descriptor's position alone.
  EXPECT_EQ(pread(r.file->fd, out.data(), out.size(), static_cast<off_t>(r.file->offset)), static_cast<ssize_t>(out.size()));
  return out;
}

std::string url_of(const fs::path& p) {
  // As the page's convertFileSrc builds it: the whole path percent-encoded.
  std::string out = "asset://localhost/";
  // The bytes must be unsigned: a negative char is undefined input for isalnum, and would print as
  // more than two hex digits below.
  for (unsigned char c : p.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating null.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Gives each test a fresh directory tree and a scope holding just the offline directory. The scope
// is shared by the whole process rather than held by the fixture, so it is cleared both before and
// after a test; otherwise a directory allowed in one test would stay allowed in the next.
class Asset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // reuse the path, hence the removal before anything is created.
    root_ = fs::temp_directory_path() / ("asset-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    offline_ = root_ / "data/in.quorvane.desktop/offline";
    fs::create_directories(offline_ / "sub");
    assets::scope::clear();
    assets::scope::set_configured("$APPLOCALDATA/offline/*", root_ / "data/in.quorvane.desktop");
    content_.clear();
    // The letters repeat every 26 bytes, so a range that starts one byte off reads differently:
    // offset 990 is 'c', since 990 = 38 * 26 + 2.
    for (int i = 0; i < 1000; ++i) content_ += static_cast<char>('a' + i % 26);
    // The temporary stream closes at the end of the statement, so the content is flushed before
    // any request reads it.
    std::ofstream(offline_ / "song.audio", std::ios::binary) << content_;
    std::ofstream(offline_ / "sub/inner.audio") << "inner";
    std::ofstream(root_ / "secret.txt") << "secret";
    fs::create_symlink(root_ / "secret.txt", offline_ / "escape.audio");
    fs::create_symlink(offline_ / "song.audio", offline_ / "alias.audio");
    fs::create_symlink(root_ / "data", root_ / "data-alias");
    fs::create_symlink(offline_ / "sub", offline_ / "sub-alias");
  }
  void TearDown() override {
    // Symbolic links are removed as links; their targets are not followed.
    fs::remove_all(root_);
    assets::scope::clear();
  }
  SchemeResponse get(const std::string& url, std::string range = {}) {
    // An empty range sends no range header at all, which asks for the whole file.
    SchemeRequest r{"GET", url, {}, {}};
    if (!range.empty()) r.headers.emplace_back("range", range);
    return shell::asset::serve(r);
  }
  fs::path root_, offline_;
  std::string content_;
};

TEST_F(Asset, ServesFilesDirectlyInsideTheScopeOnly) {
  struct Case {
    std::string url;
    int status;
  };
  // Joining paths with "/" does not normalise them, so the "." and ".." parts reach the server as
  // written. "%00" is appended after encoding, because url_of would turn its percent sign into
  // "%25".
  const Case cases[] = {
      {url_of(offline_ / "song.audio"), 200},
      {"asset://localhost" + (offline_ / "song.audio").string(), 200},  // unencoded slashes
      {url_of(offline_ / "alias.audio"), 403},                          // no link, even one inside
      {url_of(offline_ / "sub/inner.audio"), 403},                      // no subdirectories
      {url_of(offline_ / "sub-alias/inner.audio"), 403},
      // A link in a middle component leads to the allowed directory, but is not followed.
      {url_of(root_ / "data-alias/in.quorvane.desktop/offline/song.audio"), 403},
      {url_of(offline_ / "./song.audio"), 403},
      {url_of(offline_ / "sub/../song.audio"), 403},                    // no ".."
      {url_of(offline_ / "../offline/song.audio"), 403},
      {url_of(offline_ / ".." / ".." / ".." / "secret.txt"), 403},
      {url_of(offline_ / "escape.audio"), 403},                         // a link that leads outside
      {url_of(root_ / "secret.txt"), 403},                              // outside: the same answer
      {url_of(root_ / "missing.txt"), 403},                             // whether or not it exists
      {url_of(offline_ / "missing.audio"), 404},
      {url_of(offline_ / "sub"), 403},                                  // not a file
      {url_of(offline_) + "%00.audio", 400},
      {"asset://elsewhere/" + (offline_ / "song.audio").string(), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = get(c.url);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(body_of(r), content_);
      EXPECT_TRUE(r.file) << "read from the file as it is taken";
      EXPECT_EQ(header(r, "Accept-Ranges"), "bytes");
    } else {
      EXPECT_EQ(body_of(r).find("secret"), std::string::npos);
    }
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), c.status == 200 ? "shell://localhost" : "<none>");
  }
}

TEST_F(Asset, AnswersByteRangesWith206) {
  const std::string url = url_of(offline_ / "song.audio");
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::size_t first, length;
  };
  // An end past the file is clamped: 500-5000 yields bytes 500 to 999, 500 in all. A suffix counts
  // from the end, so -5 starts at 1000 - 5 = 995, and one longer than the file starts at 0. Offset
  // 1000 is the first past the end, hence 416.
  const Case cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=500-5000", 206, "bytes 500-999/1000", 500, 500},
      {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      {"bytes=5-2", 200, "<none>", 0, 1000},        // malformed: the whole file
      {"bytes=0-1,5-6", 200, "<none>", 0, 1000},    // several ranges: the whole file
      {"items=0-1", 200, "<none>", 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = get(url, c.range);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(header(r, "Content-Range"), c.content_range);
    // The 416 rows carry zeros for first and length merely as fillers; their body is not compared.
    if (c.status != 416) {
      EXPECT_EQ(body_of(r), content_.substr(c.first, c.length));
    }
  }
}

// The same file name yields different types here, so the leading bytes decide.
TEST_F(Asset, ContentTypesAndPreflight) {
  EXPECT_EQ(shell::asset::content_type("x.audio", "ID3\x03"), "audio/mpeg");
  EXPECT_EQ(shell::asset::content_type("x.audio", "fLaC"), "audio/flac");
  EXPECT_EQ(shell::asset::content_type("x.audio", "OggS"), "audio/ogg");
  // The explicit length of 12 is needed because a plain conversion would stop at the first null
  // byte. The literal is split so that the "f" of "ftyp" is not taken as another hex digit of
  // \x20.
  EXPECT_EQ(shell::asset::content_type("x.audio", std::string("\0\0\0\x20" "ftypM4A ", 12)), "audio/mp4");
  EXPECT_EQ(shell::asset::content_type("x.audio", std::string("RIFF\0\0\0\0WAVE", 12)), "audio/wav");
  EXPECT_EQ(shell::asset::content_type("x.art", "\x89PNG\r\n\x1a\n"), "image/png");
  EXPECT_EQ(shell::asset::content_type("x.art", "\xff\xd8\xff\xe0"), "image/jpeg");
  // WAV and WebP both begin with "RIFF" and a four-byte size, so only bytes 8 to 11 tell them
  // apart.
  EXPECT_EQ(shell::asset::content_type("x.art", std::string("RIFF\0\0\0\0WEBP", 12)), "image/webp");
  EXPECT_EQ(shell::asset::content_type("x.art", "????"), "application/octet-stream");
  auto r = shell::asset::serve(SchemeRequest{"OPTIONS", url_of(offline_ / "song.audio"), {}, {}});
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(header(r, "Access-Control-Allow-Headers"), "Range");
  EXPECT_EQ(shell::asset::serve(SchemeRequest{"POST", url_of(offline_ / "song.audio"), {}, {}}).status, 405);
}

TEST_F(Asset, DirectoriesAddedAtRunTimeJoinTheScope) {
  fs::create_directories(root_ / "extra");
  std::ofstream(root_ / "extra/x.art") << "art";
  // Checked before the directory is allowed, so that the later 200 can be put down to
  // allow_directory. The path passed there ends in a slash, which must not keep its files from
  // matching.
  EXPECT_EQ(get(url_of(root_ / "extra/x.art")).status, 403);
  assets::scope::allow_directory(root_ / "extra/");
  EXPECT_EQ(get(url_of(root_ / "extra/x.art")).status, 200);
}

}  // namespace
