// Content decoding: each coding and chains of them, fed whole or byte by byte, and told apart from a
// body that was cut off or is not of its coding.
#include "net/coding.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

std::string sample() {
  std::string s;
  for (int i = 0; i < 100000; ++i) s += static_cast<char>((i * 7919) % 251);
  return s;
}

// window_bits as for deflateInit2: 15 zlib format, -15 raw deflate, 15 + 16 gzip.
std::string zlib_coded(const std::string& in, int window_bits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, in.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string brotli_coded(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string coded(const std::string& coding, const std::string& in) {
  if (coding == "gzip") return zlib_coded(in, 15 + 16);
  if (coding == "deflate") return zlib_coded(in, 15);
  if (coding == "raw deflate") return zlib_coded(in, -15);
  if (coding == "br") return brotli_coded(in);
  ADD_FAILURE() << coding;
  return in;
}

struct Outcome {
  bool fed = false;  // every feed was accepted
  bool complete = false;
  std::string decoded;
};

Outcome decode(const std::vector<std::string>& codings, std::string_view body, size_t step) {
  std::string error;
  auto decoder = net::BodyDecoder::for_codings(codings, error);
  EXPECT_TRUE(decoder) << error;
  Outcome o;
  if (!decoder) return o;
  o.fed = true;
  for (size_t at = 0; at < body.size() && o.fed; at += step) {
    o.fed = decoder->feed(body.substr(at, step), [&](std::string_view piece) {
      o.decoded.append(piece);
      return true;
    });
  }
  o.complete = decoder->complete();
  return o;
}

TEST(BodyDecoder, EachCodingWholeOrCutOff) {
  const std::string text = sample();
  struct Case {
    std::vector<std::string> header;  // the content-encoding values
    std::string body;
  } cases[] = {
      {{"gzip"}, coded("gzip", text)},
      {{"X-Gzip"}, coded("gzip", text)},
      {{"deflate"}, coded("deflate", text)},
      {{"deflate"}, coded("raw deflate", text)},
      {{"br"}, coded("br", text)},
      // Applied in the order listed, in one header or several; identity changes nothing.
      {{"gzip, br"}, coded("br", coded("gzip", text))},
      {{"deflate", "identity", " BR "}, coded("br", coded("deflate", text))},
  };
  for (const auto& c : cases) {
    const std::string name = ::testing::PrintToString(c.header);
    for (size_t step : {c.body.size(), size_t{1}, size_t{1000}}) {
      auto whole = decode(c.header, c.body, step);
      EXPECT_TRUE(whole.fed && whole.complete) << name << " step " << step;
      EXPECT_TRUE(whole.decoded == text) << name << " step " << step;
    }
    // Bytes after the end of the stream are ignored.
    auto trailing = decode(c.header, c.body + "junk", c.body.size() + 4);
    EXPECT_TRUE(trailing.fed && trailing.complete && trailing.decoded == text) << name;
    // Cut anywhere: what came decodes, but the body is not whole.
    for (size_t keep : {size_t{1}, c.body.size() / 2, c.body.size() - 1}) {
      auto cut = decode(c.header, std::string_view(c.body).substr(0, keep), 100);
      EXPECT_TRUE(cut.fed) << name << " cut to " << keep;
      EXPECT_FALSE(cut.complete) << name << " cut to " << keep;
      EXPECT_EQ(text.compare(0, cut.decoded.size(), cut.decoded), 0) << name;
    }
  }
  // Nothing at all is an empty body, not a cut-off one.
  EXPECT_TRUE(decode({"gzip"}, "", 1).complete);
}

TEST(BodyDecoder, BytesNotOfTheCodingAreRefused) {
  std::string damaged = coded("gzip", sample());
  damaged.replace(damaged.size() / 2, 16, 16, '\xff');  // caught by the check sum at the latest
  struct Case {
    std::string coding, body;
  } cases[] = {
      {"gzip", "plain text, not coded"},
      {"gzip", damaged},
      {"deflate", std::string(8, '\xff')},          // a block of the reserved type
      {"br", std::string("\x11\x00\x00\x00", 4)},  // a window size that is not allowed
  };
  for (const auto& c : cases) EXPECT_FALSE(decode({c.coding}, c.body, 1000).fed) << c.coding;
}

TEST(BodyDecoder, WhichCodingsAreTaken) {
  struct Case {
    std::vector<std::string> header;
    bool decoder;
    std::string error;
  } cases[] = {
      {{}, false, ""},
      {{"identity"}, false, ""},
      {{"", " , identity"}, false, ""},
      {{"compress"}, false, "unsupported content coding \"compress\""},
      {{"gzip, zstd"}, false, "unsupported content coding \"zstd\""},
      {{"gzip, gzip, gzip, gzip, gzip"}, true, ""},
      {{"gzip, gzip, gzip, gzip, gzip, gzip"}, false, "too many content codings"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto decoder = net::BodyDecoder::for_codings(c.header, error);
    EXPECT_EQ(decoder != nullptr, c.decoder) << ::testing::PrintToString(c.header);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.header);
  }
}

TEST(BodyDecoder, AStoppedSinkStopsTheDecoding) {
  const std::string body = coded("gzip", sample());
  std::string error;
  auto decoder = net::BodyDecoder::for_codings({"gzip"}, error);
  size_t pieces = 0;
  EXPECT_FALSE(decoder->feed(body, [&](std::string_view) { return ++pieces < 1; }));
  EXPECT_EQ(pieces, 1u);
}

}  // namespace
