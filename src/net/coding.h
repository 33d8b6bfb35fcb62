#pragma once
// Decoding of an answer's content codings (gzip, deflate, brotli), done by the clients themselves
// rather than by libcurl: libcurl ends a body whose coded stream was cut off (a connection that closed
// early, with no length to tell) as if it were whole, while the decoder here knows whether each coded
// stream reached its end.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class BodyDecoder {
 public:
  // Takes the decoded bytes, piece by piece; false stops the decoding (the body is not wanted further).
  using Sink = std::function<bool(std::string_view)>;

  // The decoder for the answer's "content-encoding" values, in the order the headers came (each may be
  // a list): the codings were applied in that order and are undone in the reverse one. Nothing when
  // the body is not coded; an error text when a coding is not one the clients decode.
  static std::unique_ptr<BodyDecoder> for_codings(const std::vector<std::string>& values, std::string& error);

  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // Decodes the next bytes of the coded body into `sink`. False when the bytes are not a valid stream
  // of the coding, or the sink stopped. Bytes after the end of a coded stream are ignored.
  bool feed(std::string_view coded, const Sink& sink);
  // Whether the body is whole: nothing came at all (an empty body), or every coded stream reached its end.
  bool complete() const;

  class Stage;

 private:
  explicit BodyDecoder(std::vector<std::unique_ptr<Stage>> stages);
  bool feed_from(size_t stage, std::string_view coded, const Sink& sink);

  std::vector<std::unique_ptr<Stage>> stages_;  // the outermost coding first
  bool fed_ = false;
};

}  // namespace net
