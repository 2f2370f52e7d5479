// EGL on the compositor's connection: desktop OpenGL (EGL_OPENGL_API), a config with exactly 8
// bits per colour channel, a window surface on each window's wl_egl_window, and presenting
// with swap interval 0 and our own frame callback, so that a swap never waits for a compositor
// that shows none of the window.
#include "platform/wayland/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <vector>

#include "platform/common/report.h"
#include "platform/wayland/wl_display.h"
#include "platform/wayland/wl_window.h"

namespace wayland {

struct EglSurface {
  EGLConfig config;
  EGLSurface surface;
};

}  // namespace wayland

namespace {

// The picture is 8 bits a channel with no alpha: wl_shm's XRGB8888.
constexpr int kBitsPerPixel = 24;
constexpr EGLint kChannelBits = 8;

// The EGL display on the compositor's connection, initialised once for desktop OpenGL; none
// when EGL cannot drive it (said once).
EGLDisplay Display() {
  static bool tried = false;
  static EGLDisplay display = EGL_NO_DISPLAY;
  if (tried) {
    return display;
  }
  tried = true;
  if (wayland::Connection() == nullptr) {
    return display;
  }
  EGLDisplay candidate =
      eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, wayland::Connection(), nullptr);
  if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, nullptr, nullptr)) {
    platform::Report("EGL", "cannot use the compositor's display (error 0x%x)", eglGetError());
    return display;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    platform::Report("EGL", "no desktop OpenGL on this display");
    eglTerminate(candidate);
    return display;
  }
  display = candidate;
  return display;
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

std::vector<EGLConfig> ChooseConfigs(EGLDisplay display, const EGLint* attributes) {
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0) {
    return {};
  }
  std::vector<EGLConfig> configs(static_cast<size_t>(count));
  eglChooseConfig(display, attributes, configs.data(), count, &count);
  configs.resize(static_cast<size_t>(count));
  return configs;
}

// EGL sorts deeper colour first, so "at least 8 bits" gives a 10-bit config, which some
// compositors show wrongly or slowly: only exactly 8 bits a channel will do, and no alpha
// rather than alpha, since the compositor would blend with it.
int ConfigRank(EGLDisplay display, EGLConfig config) {
  if (Attribute(display, config, EGL_RED_SIZE) != kChannelBits ||
      Attribute(display, config, EGL_GREEN_SIZE) != kChannelBits ||
      Attribute(display, config, EGL_BLUE_SIZE) != kChannelBits) {
    return 0;
  }
  return Attribute(display, config, EGL_ALPHA_SIZE) == 0 ? 2 : 1;
}

EGLConfig ConfigById(EGLDisplay display, int id) {
  const EGLint attributes[] = {EGL_CONFIG_ID, id, EGL_NONE};
  const std::vector<EGLConfig> configs = ChooseConfigs(display, attributes);
  return configs.size() == 1 ? configs[0] : nullptr;
}

const wayland::EglSurface* SurfaceOf(const HWND__* window) {
  const wayland::WindowData* data = wayland::Native(window);
  return data != nullptr ? data->eglSurface : nullptr;
}

}  // namespace

namespace wayland {

int BitsPerPixel() {
  return kBitsPerPixel;
}

int ChoosePixelFormat(const PIXELFORMATDESCRIPTOR& descriptor) {
  EGLDisplay display = Display();
  if (display == EGL_NO_DISPLAY || (descriptor.dwFlags & PFD_SUPPORT_OPENGL) == 0) {
    return 0;
  }
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,   EGL_RED_SIZE,   kChannelBits,
                               EGL_GREEN_SIZE,   kChannelBits,   EGL_BLUE_SIZE,
                               kChannelBits,     EGL_DEPTH_SIZE, descriptor.cDepthBits,
                               EGL_NONE};
  EGLConfig best = nullptr;
  int bestRank = 0;
  for (EGLConfig config : ChooseConfigs(display, attributes)) {
    const int rank = ConfigRank(display, config);
    if (rank > bestRank) {
      best = config;
      bestRank = rank;
    }
  }
  return best != nullptr ? Attribute(display, best, EGL_CONFIG_ID) : 0;
}

bool SetPixelFormat(HWND__* window, int format) {
  EGLDisplay display = Display();
  if (display == EGL_NO_DISPLAY) {
    return false;
  }
  EGLConfig config = ConfigById(display, format);
  if (config == nullptr || (Attribute(display, config, EGL_SURFACE_TYPE) & EGL_WINDOW_BIT) == 0 ||
      !ProvideNativeWindow(window)) {
    return false;
  }
  WindowData* data = Native(window);
  EGLSurface surface = eglCreatePlatformWindowSurface(display, config, data->eglWindow, nullptr);
  if (surface == EGL_NO_SURFACE) {
    platform::Report("EGL", "cannot create a window surface for config %d (error 0x%x)", format,
                     eglGetError());
    return false;
  }
  data->eglSurface = new EglSurface{config, surface};
  return true;
}

bool SwapBuffers(HWND__* window) {
  const EglSurface* surface = SurfaceOf(window);
  if (surface == nullptr) {
    return false;
  }
  RequestNextFrame(window);
  const bool swapped = eglSwapBuffers(Display(), surface->surface) == EGL_TRUE;
  CheckConnection();
  return swapped;
}

void* CreateContext(HWND__* window) {
  const EglSurface* surface = SurfaceOf(window);
  if (surface == nullptr) {
    return nullptr;
  }
  EGLContext context = eglCreateContext(Display(), surface->config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) {
    platform::Report("EGL", "cannot create an OpenGL context (error 0x%x)", eglGetError());
    return nullptr;
  }
  return context;
}

bool MakeCurrent(HWND__* window, void* context) {
  EGLDisplay display = Display();
  if (display == EGL_NO_DISPLAY) {
    return window == nullptr;
  }
  if (window == nullptr || context == nullptr) {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  const EglSurface* surface = SurfaceOf(window);
  if (surface == nullptr || !eglMakeCurrent(display, surface->surface, surface->surface, context)) {
    return false;
  }
  // With an interval of 1 the swap waits for the compositor, for ever while the window is
  // hidden; the frame callbacks pace drawing instead.
  eglSwapInterval(display, 0);
  return true;
}

void DeleteContext(void* context) {
  EGLDisplay display = Display();
  if (display == EGL_NO_DISPLAY) {
    return;
  }
  if (eglGetCurrentContext() == context) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, context);
}

void ReleaseSurface(HWND__* window) {
  WindowData* data = Native(window);
  if (data == nullptr || data->eglSurface == nullptr) {
    return;
  }
  EGLDisplay display = Display();
  if (eglGetCurrentSurface(EGL_DRAW) == data->eglSurface->surface) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroySurface(display, data->eglSurface->surface);
  delete data->eglSurface;
  data->eglSurface = nullptr;
}

}  // namespace wayland
