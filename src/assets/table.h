#pragma once
// The web client's build output as carried inside the executable.
#include <cstddef>
#include <span>
#include <string_view>

namespace assets {

struct File {
  std::string_view path;  // "/" + the file's path below the build output folder
  const unsigned char* data;  // one complete brotli stream
  std::size_t size;
};

struct Table {
  std::span<const File> files;                  // sorted by path
  std::span<const std::string_view> script_hashes;  // "'sha256-…'" of every .js file, ascending
};

// The table compiled into this executable (generated at build time).
const Table& embedded();

}  // namespace assets
