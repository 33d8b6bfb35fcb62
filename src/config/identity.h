#pragma once
// Identity of the application, compiled in.
#include "config/version.h"

namespace config {
inline constexpr const char* kProductName = "Quorvane";
inline constexpr const char* kIdentifier = "in.quorvane.desktop";
inline constexpr const char* kPackageName = "quorvane-desktop";
inline constexpr const char* kAuthors = "Quorvane";
inline constexpr const char* kDescription = "Quorvane for Windows";
// The user agent of every native HTTP request.
inline constexpr const char* kUserAgent = "quorvane-desktop/" QUORVANE_VERSION;
// The scheme of deep links registered with the desktop.
inline constexpr const char* kDeepLinkScheme = "quorvane";
}  // namespace config
