// The X11 backend's pixel formats and rendering contexts over GLX (see
// platform/common/window_system.h for what each call does).
#pragma once

#include "platform/common/windows.h"

namespace x11 {

int BitsPerPixel();
int ChoosePixelFormat(const PIXELFORMATDESCRIPTOR& descriptor);
bool SetPixelFormat(HWND__* window, int format);
bool SwapBuffers(HWND__* window);
void* CreateContext(HWND__* window);
bool MakeCurrent(HWND__* window, void* context);
void DeleteContext(void* context);

// Releases the GLX drawable of a window that is going; a context still current on it is
// released first. gone: the server destroyed it with its window, so it is only forgotten.
void ReleaseSurface(HWND__* window, bool gone);

}  // namespace x11
