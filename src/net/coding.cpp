/*
 * Undoes the content codings of one body with a chain of streaming stages. The names in the header
 * values pick the stages; each fed piece enters the first one, whose output goes straight into the
 * next by nested calls until the caller's sink gets the plain bytes. Stages pass views of their
 * own buffers, so a view holds only until the call it was given to returns. A false from a stage
 * or the sink travels back through the nested calls and ends the feed.
 */
#include "net/coding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <array>
#include <cstdint>

#include "base/text.h"

namespace net {

// One coding of the body. Hands its decoded bytes on; knows whether its stream has ended.
class BodyDecoder::Stage {
 public:
  virtual ~Stage() = default;
  virtual bool feed(std::string_view coded, const Sink& out) = 0;
  virtual bool ended() const = 0;

 protected:
  // Decoded bytes are handed on in pieces of at most this size.
  static constexpr size_t kPiece = 64 * 1024;
  // Each stage needs its own buffer, because the next stage is still reading this one's view while
  // it fills its own. The next decoding round overwrites the bytes.
  std::array<unsigned char, kPiece> piece_{};
};

namespace {

// More codings than this on one answer are refused (a real answer has one).
constexpr size_t kMaxCodings = 5;

// gzip, and deflate: the zlib format, or the raw deflate stream that some servers send instead.
class ZlibStage : public BodyDecoder::Stage {
 public:
  explicit ZlibStage(bool gzip) : gzip_(gzip) {}
  ~ZlibStage() override {
    // Only a stream that inflateInit2 set up may be ended, and a stage that never got enough input
    // has none.
    if (started_) inflateEnd(&z_);
  }

  bool feed(std::string_view coded, const BodyDecoder::Sink& out) override {
    if (ended_) return true;
    if (!started_) {
      // deflate: the zlib format has a two-byte header whose value is a multiple of 31.
      if (!gzip_) {
        // The two header bytes may come in separate pieces, so they are gathered here; after one
        // byte the call succeeds and waits. Later, coded is a view of head_, which must stay
        // unchanged until the loop has read it.
        head_.append(coded);
        if (head_.size() < 2) return true;
        coded = head_;
      }
      if (!start(coded)) return false;
    }
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    z_.avail_in = static_cast<uInt>(coded.size());
    for (;;) {
      z_.next_out = piece_.data();
      z_.avail_out = static_cast<uInt>(piece_.size());
      const int r = inflate(&z_, Z_NO_FLUSH);
      const size_t produced = piece_.size() - z_.avail_out;
      // Output goes on before the result is judged, so bytes decoded ahead of an error or the
      // stream's end still reach the sink.
      if (produced && !out(std::string_view(reinterpret_cast<const char*>(piece_.data()), produced))) return false;
      if (r == Z_STREAM_END) {
        ended_ = true;
        head_.clear();
        return true;
      }
      // Z_BUF_ERROR: nothing more can be done with the input given so far.
      if (r == Z_BUF_ERROR) return z_.avail_in == 0;
      if (r != Z_OK) return false;
      // A full buffer may mean that more output is pending, so the loop goes on even without
      // input. If exactly 65536 bytes came out, the next round yields more or gives Z_BUF_ERROR,
      // which is a success with no input left.
      if (z_.avail_in == 0 && z_.avail_out != 0) break;
    }
    head_.clear();
    return true;
  }

  bool ended() const override { return ended_; }

 private:
  // Sets up zlib from the first bytes; for deflate there must be at least two.
  bool start(std::string_view first) {
    int window_bits = 15 + 16;
    if (!gzip_) {
      const auto b0 = static_cast<unsigned char>(first[0]), b1 = static_cast<unsigned char>(first[1]);
      // Bytes 0x78 0x9c pass: the low four bits are 8 (Z_DEFLATED), and 0x789c is 30876, which is
      // 31 * 996. Negative window bits tell zlib to expect no header.
      const bool zlib_format = (b0 & 0x0f) == Z_DEFLATED && ((b0 << 8) | b1) % 31 == 0;
      window_bits = zlib_format ? 15 : -15;
    }
    if (inflateInit2(&z_, window_bits) != Z_OK) return false;
    started_ = true;
    return true;
  }

  bool gzip_;
  z_stream z_{};
  bool started_ = false;
  bool ended_ = false;
  std::string head_;  // deflate: the first bytes, until the format is known
};

class BrotliStage : public BodyDecoder::Stage {
 public:
  BrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~BrotliStage() override {
    if (state_) BrotliDecoderDestroyInstance(state_);
  }

  bool feed(std::string_view coded, const BodyDecoder::Sink& out) override {
    if (ended_) return true;
    // A decoder that could not be created shows up as a failed feed, since the constructor reports
    // nothing.
    if (!state_) return false;
    const auto* next_in = reinterpret_cast<const uint8_t*>(coded.data());
    size_t avail_in = coded.size();
    for (;;) {
      uint8_t* next_out = piece_.data();
      size_t avail_out = piece_.size();
      const auto r = BrotliDecoderDecompressStream(state_, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      const size_t produced = piece_.size() - avail_out;
      if (produced && !out(std::string_view(reinterpret_cast<const char*>(piece_.data()), produced))) return false;
      if (r == BROTLI_DECODER_RESULT_SUCCESS) {
        ended_ = true;
        return true;
      }
      // The decoder has taken all the input by now and keeps unfinished parts itself, so nothing
      // is carried over here.
      if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return true;
      if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return false;
    }
  }

  bool ended() const override { return ended_; }

 private:
  BrotliDecoderState* state_;
  bool ended_ = false;
};

std::string coding_name(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return base::ascii_lower(s);
}

}  // namespace

BodyDecoder::BodyDecoder(std::vector<std::unique_ptr<Stage>> stages) : stages_(std::move(stages)) {}
// Defined here because destroying the stages needs the full Stage type, which the header only
// declares.
BodyDecoder::~BodyDecoder() = default;

std::unique_ptr<BodyDecoder> BodyDecoder::for_codings(const std::vector<std::string>& values, std::string& error) {
  std::vector<std::unique_ptr<Stage>> stages;
  for (const auto& value : values) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string coding = coding_name(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (coding.empty() || coding == "identity") continue;
      // Checked before adding, so the sixth real coding is refused; empty items and "identity" do
      // not count.
      if (stages.size() == kMaxCodings) {
        error = "too many content codings";
        return nullptr;
      }
      if (coding == "gzip" || coding == "x-gzip") {
        stages.push_back(std::make_unique<ZlibStage>(true));
      } else if (coding == "deflate") {
        stages.push_back(std::make_unique<ZlibStage>(false));
      } else if (coding == "br") {
        stages.push_back(std::make_unique<BrotliStage>());
      } else {
        error = "unsupported content coding \"" + coding + "\"";
        return nullptr;
      }
    }
  }
  // A null result with error untouched means an uncoded body, so callers tell it from a refusal by
  // the error text.
  if (stages.empty()) return nullptr;
  // Applied first is undone last.
  std::vector<std::unique_ptr<Stage>> outermost_first(std::make_move_iterator(stages.rbegin()),
                                                      std::make_move_iterator(stages.rend()));
  // "gzip, br" gives the stages br, then gzip. The constructor is private, so make_unique cannot
  // be used.
  return std::unique_ptr<BodyDecoder>(new BodyDecoder(std::move(outermost_first)));
}

bool BodyDecoder::feed(std::string_view coded, const Sink& sink) {
  // An empty piece does not count as fed, so a body of only empty pieces stays complete.
  if (coded.empty()) return true;
  fed_ = true;
  return feed_from(0, coded, sink);
}

bool BodyDecoder::feed_from(size_t stage, std::string_view coded, const Sink& sink) {
  if (stage == stages_.size()) return sink(coded);
  // The recursion is as deep as the number of stages, and one call may run the later stages many
  // times, once for each decoded piece.
  return stages_[stage]->feed(coded, [&](std::string_view decoded) { return feed_from(stage + 1, decoded, sink); });
}

bool BodyDecoder::complete() const {
  if (!fed_) return true;
  for (const auto& s : stages_) {
    if (!s->ended()) return false;
  }
  return true;
}

}  // namespace net
