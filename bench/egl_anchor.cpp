// The anchor of the Wayland rows: the effect's own frame (InitEffect, then AdvanceFrameClock and
// RenderFrame each frame, as the program's paint does) drawn by a direct EGL Wayland client,
// with no window layer of ours between. It asks for what the program's backend asks for: an
// xdg_toplevel of 640x480, a wl_egl_window, desktop OpenGL on an EGL config of exactly 8 bits a
// channel (no alpha where there is one) with a 16-bit depth buffer, swap interval 0, and a
// frame callback asked for before each swap, the next frame drawn once it is done. So it is
// paced as the program is, and the two differ only in the layer.
//
//   bench_egl_anchor          (in a folder with smoke.jpg; WAYLAND_DISPLAY names the compositor)
//
// Exits 0 when the compositor closes the window, 1 when it cannot start or loses the
// compositor.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <time.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "effect/effect.h"
#include "platform/win32.h"
#include "xdg-shell-client-protocol.h"

// The counter the effect's frame clock reads, over the monotonic clock in nanoseconds, as the
// program's layer has it.
BOOL QueryPerformanceFrequency(int64_t* frequency) {
  *frequency = 1000000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(int64_t* count) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  *count = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return TRUE;
}

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr EGLint kChannelBits = 8;
constexpr EGLint kDepthBits = 16;

struct Client {
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_egl_window* eglWindow = nullptr;
  wl_callback* frame = nullptr;
  bool configured = false;
  bool closed = false;
  // The size the compositor asked for last, and the size drawn.
  int askedWidth = kWidth;
  int askedHeight = kHeight;
  int width = kWidth;
  int height = kHeight;
};

int Fail(const char* what) {
  std::fprintf(stderr, "egl_anchor: %s\n", what);
  return 1;
}

void OnPing(void*, xdg_wm_base* base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    client->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client->wmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(client->wmBase, &kWmBaseListener, client);
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* client = static_cast<Client*>(data);
  xdg_surface_ack_configure(surface, serial);
  client->configured = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

// A size of 0 leaves the choice to the client: the size it was made with.
void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* client = static_cast<Client*>(data);
  client->askedWidth = width > 0 ? width : kWidth;
  client->askedHeight = height > 0 ? height : kHeight;
}
void OnClose(void* data, xdg_toplevel*) {
  static_cast<Client*>(data)->closed = true;
}
// Sent from versions 4 and 5 only; bound at version 1, it never comes.
void OnBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnClose, OnBounds,
                                                 OnCapabilities};

void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  static_cast<Client*>(data)->frame = nullptr;
}
const wl_callback_listener kFrameListener = {OnFrameDone};

bool MakeToplevel(Client& client) {
  wl_registry* registry = wl_display_get_registry(client.display);
  wl_registry_add_listener(registry, &kRegistryListener, &client);
  wl_display_roundtrip(client.display);
  if (client.compositor == nullptr || client.wmBase == nullptr) {
    return false;
  }
  client.surface = wl_compositor_create_surface(client.compositor);
  client.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
  xdg_surface_add_listener(client.xdgSurface, &kSurfaceListener, &client);
  client.toplevel = xdg_surface_get_toplevel(client.xdgSurface);
  xdg_toplevel_add_listener(client.toplevel, &kToplevelListener, &client);
  xdg_toplevel_set_title(client.toplevel, "EGL anchor");
  xdg_toplevel_set_app_id(client.toplevel, "egl_anchor");
  wl_surface_commit(client.surface);
  while (!client.configured) {
    if (wl_display_dispatch(client.display) < 0) {
      return false;
    }
  }
  client.width = client.askedWidth;
  client.height = client.askedHeight;
  return true;
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

// Exactly 8 bits a colour channel, no alpha preferred: the program's choice.
EGLConfig ChooseConfig(EGLDisplay display) {
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,   EGL_RED_SIZE,   kChannelBits,
                               EGL_GREEN_SIZE,   kChannelBits,   EGL_BLUE_SIZE,
                               kChannelBits,     EGL_DEPTH_SIZE, kDepthBits,
                               EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0) {
    return nullptr;
  }
  std::vector<EGLConfig> configs(static_cast<size_t>(count));
  eglChooseConfig(display, attributes, configs.data(), count, &count);
  EGLConfig best = nullptr;
  int bestRank = 0;
  for (EGLint i = 0; i < count; ++i) {
    EGLConfig config = configs[static_cast<size_t>(i)];
    if (Attribute(display, config, EGL_RED_SIZE) != kChannelBits ||
        Attribute(display, config, EGL_GREEN_SIZE) != kChannelBits ||
        Attribute(display, config, EGL_BLUE_SIZE) != kChannelBits) {
      continue;
    }
    const int rank = Attribute(display, config, EGL_ALPHA_SIZE) == 0 ? 2 : 1;
    if (rank > bestRank) {
      best = config;
      bestRank = rank;
    }
  }
  return best;
}

bool StartEgl(Client& client) {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, client.display, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
      !eglBindAPI(EGL_OPENGL_API)) {
    return false;
  }
  EGLConfig config = ChooseConfig(display);
  if (config == nullptr) {
    return false;
  }
  client.eglWindow = wl_egl_window_create(client.surface, client.width, client.height);
  EGLSurface surface = eglCreatePlatformWindowSurface(display, config, client.eglWindow, nullptr);
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(display, surface, surface, context)) {
    return false;
  }
  eglSwapInterval(display, 0);
  return true;
}

// A new size from the compositor: the buffer follows it, and the viewport, as the program's
// size handler sets it (the projection stays as the set-up made it).
void FollowSize(Client& client) {
  if (client.askedWidth == client.width && client.askedHeight == client.height) {
    return;
  }
  client.width = client.askedWidth;
  client.height = client.askedHeight;
  wl_egl_window_resize(client.eglWindow, client.width, client.height, 0, 0);
  glViewport(0, 0, client.width, client.height);
}

void DrawFrame(Client& client) {
  client.frame = wl_surface_frame(client.surface);
  wl_callback_add_listener(client.frame, &kFrameListener, &client);
  AdvanceFrameClock();
  RenderFrame();
  eglSwapBuffers(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW));
}

}  // namespace

int main() {
  Client client;
  client.display = wl_display_connect(nullptr);
  if (client.display == nullptr) {
    return Fail("no compositor");
  }
  if (!MakeToplevel(client)) {
    return Fail("no xdg_toplevel");
  }
  if (!StartEgl(client)) {
    return Fail("no EGL context");
  }
  g_width = client.width;
  g_height = client.height;
  StartFrameClock();
  InitEffect();
  // One frame each time the compositor has taken the last; while it shows none of the window,
  // the client sleeps in the dispatch.
  while (!client.closed) {
    if (client.frame != nullptr) {
      if (wl_display_dispatch(client.display) < 0) {
        return Fail("lost the compositor");
      }
      continue;
    }
    FollowSize(client);
    DrawFrame(client);
    if (wl_display_dispatch_pending(client.display) < 0) {
      return Fail("lost the compositor");
    }
  }
  return 0;
}
