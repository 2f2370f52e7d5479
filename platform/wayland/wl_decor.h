// A frame of our own for compositors that draw none (no xdg-decoration: weston, mutter): the
// window's surface handed to libdecor, which makes the xdg_toplevel and draws a title bar and
// border around it. The window half says how the configured size is taken and what a close
// does; this file knows nothing of the window records beyond that.
#pragma once

#include <wayland-client.h>

#include "platform/common/windows.h"

struct libdecor;
struct libdecor_frame;
struct xdg_toplevel;

namespace wayland {

struct FrameHandlers {
  // The content size the compositor set, or, when it leaves the choice, the size that makes
  // the whole window, frame included, as big as the window asked for.
  void (*configure)(HWND__* window, int contentWidth, int contentHeight, bool suspended);
  void (*close)(HWND__* window);
};

// Puts the surface in a frame titled title, with the app id; null when libdecor cannot.
libdecor_frame* FrameWindow(HWND__* window, wl_surface* surface, const FrameHandlers& handlers,
                            const char* title, const char* appId);

xdg_toplevel* ToplevelOf(libdecor_frame* frame);

// libdecor on the compositor's connection, made once; null when it cannot start.
libdecor* DecorContext();

// Releases the frame and the toplevel it made.
void ReleaseFrame(libdecor_frame* frame);

}  // namespace wayland
