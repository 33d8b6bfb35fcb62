#pragma once
// Registration of the "quorvane" URL scheme with the desktop when the program runs from an AppImage
// (an ordinary install ships its desktop entry instead): a desktop entry for the image in the user's
// applications folder, made the default handler of x-scheme-handler/quorvane.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace deep_link {

inline constexpr const char* kHandlerEntryName = "quorvane-handler.desktop";
inline constexpr const char* kSchemeMimeType = "x-scheme-handler/quorvane";

// One argument of an Exec line by the Desktop Entry rules: '%' written "%%"; and, only when it holds a
// reserved character (a blank, a quote, a shell metacharacter) or is empty, in double quotes with '"',
// '`', '$' and '\' escaped by a backslash. Some launchers take a quoted program name as written, so a
// plain path stays bare. (The key file's own escaping of the value comes on top, when the entry is
// written.)
std::string exec_argument(std::string_view arg);

// The text of the handler's desktop entry for the executable at `exec_path`; nothing when the path
// cannot be written into a desktop entry (not UTF-8).
std::optional<std::string> handler_entry(const std::string& exec_path);

// Writes the entry into the user's applications folder and makes it the scheme's default handler:
// through xdg-mime when it is on PATH (and update-desktop-database, when present, for the folder),
// else by writing the user's mimeapps.list. Tools run with argument vectors, never through a shell.
// Blocks while the tools run; answers an error text or nothing.
std::optional<std::string> register_with_desktop(const std::string& exec_path,
                                                 const paths::EnvLookup& env = paths::process_env());

// Under an AppImage (APPIMAGE present, any value), registers the scheme for the running image on the
// blocking pool; errors are ignored. Otherwise does nothing.
void register_if_appimage(const paths::EnvLookup& env = paths::process_env());

}  // namespace deep_link
