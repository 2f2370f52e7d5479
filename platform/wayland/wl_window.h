// The Wayland backend's windows: the wl_surface behind each record as an xdg_toplevel, with
// its wl_egl_window, the server-side frame asked for where the compositor offers one, the
// configure events that set the client size, the outputs' scale it is drawn at, the close
// request, and the frame callbacks that pace drawing. It knows nothing of EGL beyond the
// wl_egl_window: the context half hangs its surface on the record.
#pragma once

#include <wayland-client.h>

#include <string>

#include "platform/common/windows.h"
#include "platform/wayland/wl_scale.h"

struct libdecor_frame;
struct wl_egl_window;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;

namespace wayland {

// What the EGL half made for a window when its pixel format was set; only that half looks
// inside.
struct EglSurface;

// The Wayland side of a window record.
struct WindowData {
  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  // The frame of our own, where the compositor draws none; it owns the toplevel then.
  libdecor_frame* ownFrame = nullptr;
  wl_egl_window* eglWindow = nullptr;
  // The frame callback of the last frame drawn, until the compositor asks for the next.
  wl_callback* frame = nullptr;
  bool configured = false;
  bool serverFrame = false;  // the compositor draws the frame (xdg-decoration server side)
  bool suspended = false;    // xdg_toplevel's suspended state (xdg-shell 6)
  // What the last xdg_toplevel.configure said, applied with the xdg_surface.configure after.
  int configuredWidth = 0;
  int configuredHeight = 0;
  bool configuredSuspended = false;
  // The scale it is drawn at (see wl_scale.h). The client size is the configured (logical)
  // size times the scale, the pixels drawn.
  SurfaceScale scale;
  EglSurface* eglSurface = nullptr;
};

// The Wayland record of a window, null before its surface is made.
WindowData* Native(const HWND__* window);

// Gives the window its surface, toplevel and wl_egl_window, configured once by the compositor,
// unless it has them already. False when the compositor gives none.
bool ProvideNativeWindow(HWND__* window);

// The app id of the program's windows: the desktop entry's name, its class in lower case.
std::string AppId();

// The backend's window calls (see platform/common/window_system.h).
bool RealizeWindow(HWND__* window);
void ShowNativeWindow(HWND__* window);
void DestroyNativeWindow(HWND__* window, bool gone);

// Called before the frame is presented: asks the compositor to say when it wants the next
// one. Until it does the window counts as hidden, so the message loop makes no paint and
// sleeps on the connection; a compositor that shows none of the window never asks.
void RequestNextFrame(HWND__* window);

}  // namespace wayland
