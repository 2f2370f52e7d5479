// The windows over xdg-shell: each record's surface and toplevel, titled, with the program's
// app id, the compositor's own frame asked for where it offers xdg-decoration (else one of our
// own, through wl_decor), configure events and the outputs' scale turned into client sizes,
// close into WM_CLOSE, and frame callbacks into the hidden state that keeps the message loop
// from drawing what the compositor would not show.
#include "platform/wayland/wl_window.h"

#include <wayland-egl.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "platform/common/clock.h"
#include "platform/common/queue.h"
#include "platform/common/report.h"
#include "platform/wayland/wl_display.h"
#if defined(SMOKE_LIBDECOR)
#include "platform/wayland/wl_decor.h"
#endif
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// How long a new window may wait for the compositor's first configure.
constexpr int kConfigureTimeoutMs = 10000;

HWND__* WindowOf(void* data) {
  return static_cast<HWND__*>(data);
}

// The compositor shows none of a suspended window, nor of one whose last frame it has not
// asked to follow; once it shows the window again, the next frame is drawn at once.
void UpdateHidden(HWND__* window) {
  const wayland::WindowData* data = wayland::Native(window);
  const bool hidden = data->suspended || data->frame != nullptr;
  if (window->hidden && !hidden) {
    window->invalid = true;
  }
  window->hidden = hidden;
}

void OnFrameDone(void* user, wl_callback* callback, uint32_t) {
  HWND__* window = WindowOf(user);
  wayland::WindowData* data = wayland::Native(window);
  wl_callback_destroy(callback);
  data->frame = nullptr;
  UpdateHidden(window);
}

const wl_callback_listener kFrameListener = {OnFrameDone};

bool HasState(wl_array* states, uint32_t wanted) {
  const auto* begin = static_cast<const uint32_t*>(states->data);
  const auto* end = begin + states->size / sizeof(uint32_t);
  for (const uint32_t* state = begin; state != end; ++state) {
    if (*state == wanted) {
      return true;
    }
  }
  return false;
}

void OnToplevelConfigure(void* user, xdg_toplevel*, int32_t width, int32_t height,
                         wl_array* states) {
  wayland::WindowData* data = wayland::Native(WindowOf(user));
  data->configuredWidth = width;
  data->configuredHeight = height;
#if defined(XDG_TOPLEVEL_STATE_SUSPENDED_SINCE_VERSION)
  data->configuredSuspended = HasState(states, XDG_TOPLEVEL_STATE_SUSPENDED);
#else
  (void)states;
  (void)HasState;
#endif
}

void OnToplevelClose(void* user, xdg_toplevel*) {
  platform::Post(WindowOf(user), WM_CLOSE, 0, 0);
}

void OnConfigureBounds(void*, xdg_toplevel*, int32_t, int32_t) {
  // The size asked for is kept whatever room the output has.
}

void OnWmCapabilities(void*, xdg_toplevel*, wl_array*) {
  // Nothing here depends on what the compositor can do with a toplevel.
}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnConfigureBounds, OnWmCapabilities};

// A size of 0 leaves the choice to the client: the window is as big as asked for. Wayland has
// no outer size to ask for: with no frame, or a frame the compositor does not measure for us,
// the content gets the whole of it. The size is in the compositor's logical units; the
// buffer, and the client size the program is told, are that times the scale.
void ApplySize(HWND__* window) {
  wayland::WindowData* data = wayland::Native(window);
  const int width = data->configuredWidth > 0 ? data->configuredWidth : window->outerWidth;
  const int height = data->configuredHeight > 0 ? data->configuredHeight : window->outerHeight;
  const int scale = data->scale.current;
  wl_egl_window_resize(data->eglWindow, width * scale, height * scale, 0, 0);
  platform::SetClientSize(window, width * scale, height * scale);
}

void ApplyConfigure(HWND__* window) {
  wayland::WindowData* data = wayland::Native(window);
  ApplySize(window);
  data->suspended = data->configuredSuspended;
  UpdateHidden(window);
}

// The buffer and the client size follow the scale; the next frame's commit carries both.
void OnScaleChanged(void* user) {
  ApplySize(WindowOf(user));
}

void OnSurfaceConfigure(void* user, xdg_surface* surface, uint32_t serial) {
  HWND__* window = WindowOf(user);
  xdg_surface_ack_configure(surface, serial);
  ApplyConfigure(window);
  wayland::Native(window)->configured = true;
}

const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnDecorationConfigure(void* user, zxdg_toplevel_decoration_v1*, uint32_t mode) {
  wayland::Native(WindowOf(user))->serverFrame =
      mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {OnDecorationConfigure};

void AskForServerFrame(HWND__* window, wayland::WindowData* data) {
  zxdg_decoration_manager_v1* manager = wayland::DecorationManager();
  if (manager == nullptr) {
    return;
  }
  data->decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(manager, data->toplevel);
  zxdg_toplevel_decoration_v1_add_listener(data->decoration, &kDecorationListener, window);
  zxdg_toplevel_decoration_v1_set_mode(data->decoration,
                                       ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

#if defined(SMOKE_LIBDECOR)
void OnFramedConfigure(HWND__* window, int width, int height, bool suspended) {
  wayland::WindowData* data = wayland::Native(window);
  data->configuredWidth = width;
  data->configuredHeight = height;
  data->configuredSuspended = suspended;
  ApplyConfigure(window);
  data->configured = true;
}

void OnFramedClose(HWND__* window) {
  platform::Post(window, WM_CLOSE, 0, 0);
}

// Where the compositor offers no frame of its own, libdecor draws one.
bool MakeFramedToplevel(HWND__* window, wayland::WindowData* data) {
  if (wayland::DecorationManager() != nullptr) {
    return false;
  }
  data->ownFrame = wayland::FrameWindow(window, data->surface, {OnFramedConfigure, OnFramedClose},
                                        window->title.c_str(), wayland::AppId().c_str());
  return data->ownFrame != nullptr;
}
#else
bool MakeFramedToplevel(HWND__*, wayland::WindowData*) {
  return false;
}
#endif

void MakeToplevel(HWND__* window, wayland::WindowData* data) {
  data->surface = wl_compositor_create_surface(wayland::Compositor());
  data->scale.changed = OnScaleChanged;
  data->scale.user = window;
  wayland::FollowScale(data->surface, &data->scale);
  data->eglWindow = wl_egl_window_create(data->surface, window->clientWidth, window->clientHeight);
  if (MakeFramedToplevel(window, data)) {
    return;
  }
  data->shellSurface = xdg_wm_base_get_xdg_surface(wayland::WindowManagerBase(), data->surface);
  xdg_surface_add_listener(data->shellSurface, &kSurfaceListener, window);
  data->toplevel = xdg_surface_get_toplevel(data->shellSurface);
  xdg_toplevel_add_listener(data->toplevel, &kToplevelListener, window);
  xdg_toplevel_set_title(data->toplevel, window->title.c_str());
  xdg_toplevel_set_app_id(data->toplevel, wayland::AppId().c_str());
  AskForServerFrame(window, data);
}

// The first commit carries no buffer: the compositor answers it with the first configure,
// which must be acknowledged before anything is drawn.
bool AwaitFirstConfigure(const wayland::WindowData* data) {
  wl_surface_commit(data->surface);
  const int64_t deadline = platform::NowMilliseconds() + kConfigureTimeoutMs;
  while (!data->configured) {
    const int64_t left = deadline - platform::NowMilliseconds();
    if (left <= 0) {
      return false;
    }
    wayland::WaitForEvents(static_cast<int>(left));
    wayland::TakeInEvents();
  }
  return true;
}

void ReleaseToplevel(wayland::WindowData* data) {
  if (data->frame != nullptr) {
    wl_callback_destroy(data->frame);
  }
  if (data->eglWindow != nullptr) {
    wl_egl_window_destroy(data->eglWindow);
  }
  if (data->decoration != nullptr) {
    zxdg_toplevel_decoration_v1_destroy(data->decoration);
  }
#if defined(SMOKE_LIBDECOR)
  if (data->ownFrame != nullptr) {
    wayland::ReleaseFrame(data->ownFrame);
  }
#endif
  if (data->toplevel != nullptr) {
    xdg_toplevel_destroy(data->toplevel);
    xdg_surface_destroy(data->shellSurface);
  }
  wayland::ForgetScale(&data->scale);
  wl_surface_destroy(data->surface);
}

}  // namespace

namespace wayland {

WindowData* Native(const HWND__* window) {
  return static_cast<WindowData*>(window->native);
}

bool ProvideNativeWindow(HWND__* window) {
  if (Native(window) != nullptr) {
    return true;
  }
  if (Connection() == nullptr) {
    return false;
  }
  auto* data = new WindowData;
  window->native = data;
  MakeToplevel(window, data);
  if (data->eglWindow == nullptr || !AwaitFirstConfigure(data)) {
    platform::Report("Wayland", "the compositor did not configure the window");
    DestroyNativeWindow(window, false);
    return false;
  }
  return true;
}

bool RealizeWindow(HWND__* window) {
  return ProvideNativeWindow(window);
}

void ShowNativeWindow(HWND__*) {
  // A Wayland surface is shown by the first frame drawn into it.
}

void DestroyNativeWindow(HWND__* window, bool) {
  WindowData* data = Native(window);
  if (data == nullptr) {
    return;
  }
  ReleaseToplevel(data);
  delete data;
  window->native = nullptr;
  wl_display_flush(Connection());
}

void RequestNextFrame(HWND__* window) {
  WindowData* data = Native(window);
  if (data == nullptr || data->frame != nullptr) {
    return;
  }
  data->frame = wl_surface_frame(data->surface);
  wl_callback_add_listener(data->frame, &kFrameListener, window);
  UpdateHidden(window);
}

std::string AppId() {
  std::string id = platform::ProgramClass();
  for (char& c : id) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return id;
}

}  // namespace wayland
