#pragma once
// The scope of local files that the page may load through the asset scheme (and that any other reader
// of asset addresses, such as a media source element, must apply in the same way).
//
// The scope is a set of directories whose files are allowed, without their subdirectories: the
// configured pattern ("$APPLOCALDATA/offline/*") and the directories added at run time. The rule:
//   - the requested path is checked before the file system is touched: absolute, no "." or ".."
//     component, and its parent (as written) is one of the scope's directories (as added);
//   - the file is then opened relative to that directory, by its one remaining name, without following
//     a symbolic link (O_NOFOLLOW), and must be a regular file.
// A path outside the scope is refused the same way whether or not anything exists there. No glib,
// GTK or WebKit types: plain POSIX descriptors.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace assets::scope {

// Adds a directory to the scope (its files, not its subdirectories); a relative path is ignored.
// Safe from any thread; the process environment is left alone.
void allow_directory(const std::filesystem::path& dir);
// Sets the configured pattern, "$APPLOCALDATA/…/*", with $APPLOCALDATA standing for `local_data`.
// Without a local data directory the pattern allows nothing.
void set_configured(std::string_view pattern, const std::optional<std::filesystem::path>& local_data);
// Forgets everything in the scope (tests).
void clear();

// The program's helper processes that read asset addresses themselves (the web engine's media
// pipeline) learn the scope from this environment variable: the directories, one per line.
inline constexpr const char* kEnvironment = "QUORVANE_ASSET_SCOPE";
// The variable's text for the scope as it stands (names with a line break cannot be handed over).
std::string environment_text();
// Writes the variable. Only while the process has a single thread (at start, before the toolkit
// runs): writing the environment beside other threads is unsafe, so directories added later reach
// this process's own checks only.
void export_to_environment();
// Adds each directory named in such a text, and its canonical form when it has one (as the program
// adds both spellings of its offline directory).
void import_directories(std::string_view text);

// The absolute file path named by an asset address, "asset://localhost/" followed by the
// percent-encoded path (the form the page's convertFileSrc builds; query and fragment ignored), or
// nothing when the text is not such an address.
std::optional<std::string> path_of(std::string_view url);

// Where a path lies in the scope: the allowed directory and the file's name in it; nothing when the
// path is outside the scope. Pure: looks at the text only.
struct Location {
  std::string dir;
  std::string name;
};
std::optional<Location> locate(std::string_view path);

// Opens a file of the scope for reading.
enum class Outcome { opened, outside, missing, refused };
struct Opened {
  Outcome outcome = Outcome::outside;
  int fd = -1;  // with `opened`: a descriptor of a regular file, owned by the caller
};
Opened open_file(std::string_view path);

}  // namespace assets::scope
