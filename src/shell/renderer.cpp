/*
 * Decides whether the web view composites, from an environment override or from the name of the GL
 * driver. choose_compositing probes only when the override is neither accepted word, and
 * compositing_for turns either source into the answer. The probe asks the display for its driver
 * name first and falls back to a short-lived GLES context, so it can end without a name.
 */
#include "shell/renderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace shell {

bool software_renderer(std::string_view name) {
  std::string lower(name);
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"};
  // A substring is enough, since a name may carry more text: "LLVMpipe (256 bits)" matches
  // "llvmpipe".
  return std::any_of(kSoftware.begin(), kSoftware.end(), [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

Compositing compositing_for(std::string_view override_value, const std::optional<std::string>& renderer) {
  if (override_value == "always") return Compositing::always;
  if (override_value == "never") return Compositing::never;
  if (!renderer || renderer->empty() || software_renderer(*renderer)) return Compositing::never;
  return Compositing::always;
}

std::optional<std::string> probe_gl_renderer() {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    // Not Mesa: a vendor's own driver, which renders on its GPU.
    return epoxy_has_egl() ? std::optional<std::string>("vendor driver") : std::nullopt;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  std::optional<std::string> name;
  // Mesa names its driver without a context: cheaper than making one.
  using DriverName = const char* (*)(EGLDisplay);
  if (epoxy_has_egl_extension(display, "EGL_MESA_query_driver")) {
    if (auto driver_name = reinterpret_cast<DriverName>(eglGetProcAddress("eglGetDisplayDriverName"))) {
      if (const char* driver = driver_name(display)) name = driver;
    }
  }
  // Both extensions are needed: the context is created without a config and made current without a
  // surface.
  if (!name && eglBindAPI(EGL_OPENGL_ES_API) && epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") &&
      epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) name = text;
        // Unbound first, because eglDestroyContext puts off destroying a context that is still
        // current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return name;
}

CompositingChoice choose_compositing() {
  const char* chosen = std::getenv("QUORVANE_COMPOSITING");
  const std::string override_value = chosen ? chosen : "";
  if (override_value == "always" || override_value == "never")
    return {compositing_for(override_value, std::nullopt), true, std::nullopt};
  auto renderer = probe_gl_renderer();
  // Braced initializers are evaluated left to right, so compositing_for reads the name before it
  // is moved away.
  return {compositing_for("", renderer), false, std::move(renderer)};
}

}  // namespace shell
