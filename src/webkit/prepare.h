#pragma once
// Environment for the web engine, written before any toolkit code runs.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"

namespace webkit {

using Assignments = std::vector<std::pair<std::string, std::string>>;

// The variables to write, given the environment and whether the NVIDIA driver's version file exists:
// WEBKIT_DISABLE_DMABUF_RENDERER=1 when it is absent and the driver is there; under an AppImage,
// GST_REGISTRY in the user's cache folder unless the user set one.
Assignments plan_environment(const paths::EnvLookup& env, const std::function<bool()>& nvidia_present);

// The media pipeline's source for "asset" addresses (a GStreamer plug-in of the program's own, run by
// the web engine's process): its folder first on GST_PLUGIN_PATH, before any folders the user set,
// and "asset" added to WEBKIT_GST_ALLOWED_URI_PROTOCOLS, keeping the protocols the user set. Without a
// folder only the protocol is added (asset addresses then fail like any unplayable source).
Assignments plan_media_source(const paths::EnvLookup& env, const std::optional<std::filesystem::path>& plugin_dir);

// The folder holding the plug-in, relative to the executable: "../lib/quorvane-desktop/gstreamer-1.0"
// once installed, "gstreamer-1.0" beside it in the build tree. Never the working directory, and never
// a folder (or plug-in file) that anyone may write to.
inline constexpr const char* kMediaPluginFile = "libgstquorvaneasset.so";
std::optional<std::filesystem::path> find_media_plugin_dir(const std::filesystem::path& executable);

// Writes the plan for this process, and keeps the session bus to this process (base/session_bus.h).
// Must run before any other thread exists.
void prepare();

}  // namespace webkit
