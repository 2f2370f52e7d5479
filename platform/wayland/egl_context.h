// The Wayland backend's pixel formats and rendering contexts over EGL (see
// platform/common/window_system.h for what each call does). A pixel format is the number of an
// EGL config (its EGL_CONFIG_ID).
#pragma once

#include "platform/common/windows.h"

namespace wayland {

int BitsPerPixel();
int ChoosePixelFormat(const PIXELFORMATDESCRIPTOR& descriptor);
bool SetPixelFormat(HWND__* window, int format);
bool SwapBuffers(HWND__* window);
void* CreateContext(HWND__* window);
bool MakeCurrent(HWND__* window, void* context);
void DeleteContext(void* context);

// Releases the EGL surface of a window that is going; a context still current on it is
// released first.
void ReleaseSurface(HWND__* window);

}  // namespace wayland
