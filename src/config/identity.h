#pragma once
// Identity of the application, compiled in.
namespace config {
inline constexpr const char* kProductName = "Quorvane";
inline constexpr const char* kVersion = "1.15.1";
inline constexpr int kVersionMajor = 1, kVersionMinor = 15, kVersionPatch = 1;
inline constexpr const char* kIdentifier = "in.quorvane.desktop";
inline constexpr const char* kPackageName = "quorvane-desktop";
inline constexpr const char* kAuthors = "Quorvane";
inline constexpr const char* kDescription = "Quorvane for Windows";
// The user agent of every native HTTP request.
inline constexpr const char* kUserAgent = "quorvane-desktop/1.15.1";
// The scheme of deep links registered with the desktop.
inline constexpr const char* kDeepLinkScheme = "quorvane";
}  // namespace config
