#pragma once
// Environment for the web engine, written before any toolkit code runs.
#include <functional>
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

// Writes the plan for this process. Must run before any other thread exists.
void prepare();

}  // namespace webkit
