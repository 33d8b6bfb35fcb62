#pragma once
// Whether the web view composites its layers with GL. Each frame WebKit composites costs little on a GPU
// but a great deal through a software GL renderer (Mesa's llvmpipe, which machines without a working
// GPU driver fall back to: virtual machines, remote desktops, many older laptops): there, every
// animation frame or progress update spent most of a core, and several with many layers. Measured on
// such a machine (Xvfb, llvmpipe): song playing on "/home", 712 % of one core composited against 41 %
// not; an empty window 1.0 % either way. So with a software renderer the view does not composite; with
// a GPU it does.
// QUORVANE_COMPOSITING=always or never overrides the choice.
#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class Compositing { always, never };

// True for the names of software GL renderers and drivers (llvmpipe, softpipe, swrast...).
bool software_renderer(std::string_view name);

// The choice: the override when it is "always" or "never", else never for a software renderer or when
// no GL renderer can be found, else always.
Compositing compositing_for(std::string_view override_value, const std::optional<std::string>& renderer);

// The name of the GL renderer the web process would get (EGL, surfaceless), or nothing without one.
std::optional<std::string> probe_gl_renderer();

// This machine's choice: QUORVANE_COMPOSITING when it is "always" or "never", else by the GL renderer,
// probed only then (`renderer` names it, for the log).
struct CompositingChoice {
  Compositing compositing;
  bool overridden;
  std::optional<std::string> renderer;
};
CompositingChoice choose_compositing();

}  // namespace shell
