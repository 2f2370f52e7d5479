// The window procedure: rendering context on creation and destruction, the viewport on size
// changes, one frame per paint once the effect runs.
#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>

#include "effect/effect.h"
#include "host/host.h"

namespace {

// Set when the create handler refused the window. Its destruction then ends nothing: a quit
// message posted there would close the Fatal Blow box that follows before anyone saw it.
bool g_creationFailed = false;

// Creation fails the Win32 way: -1 makes CreateWindowExA destroy the window and return null.
LRESULT RefuseCreation() {
  g_creationFailed = true;
  return -1;
}

LRESULT OnCreate(HWND hwnd) {
  g_creationFailed = false;
  g_hdc = GetDC(hwnd);
  if (!SetupPixelFormat(g_hdc)) {
    return RefuseCreation();
  }
  g_hglrc = wglCreateContext(g_hdc);
  if (g_hglrc == nullptr || !wglMakeCurrent(g_hdc, g_hglrc)) {
    return RefuseCreation();
  }
  return 0;
}

LRESULT OnSize(LPARAM lParam) {
  g_width = LOWORD(lParam);
  g_height = HIWORD(lParam);
  ResizeViewport(g_width, g_height);
  return 0;
}

LRESULT OnPaint(HWND hwnd) {
  // Before the effect runs the window stays invalid, so the paint comes again later.
  if (!g_running) {
    return 0;
  }
  AdvanceFrameClock();
  RenderFrame();
  SwapBuffers(g_hdc);
  ValidateRect(hwnd, nullptr);
  return 0;
}

LRESULT OnDestroy() {
  wglMakeCurrent(g_hdc, nullptr);
  wglDeleteContext(g_hglrc);
  if (!g_creationFailed) {
    PostQuitMessage(0);
  }
  return 0;
}

}  // namespace

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd);
    case WM_DESTROY:
      return OnDestroy();
    case WM_SIZE:
      return OnSize(lParam);
    case WM_PAINT:
      return OnPaint(hwnd);
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

BOOL SetupPixelFormat(HDC hdc) {
  // Filled once: a later call asks for the colour depth the device had at the first.
  static PIXELFORMATDESCRIPTOR descriptor;
  static bool filled = false;
  if (!filled) {
    descriptor = PIXELFORMATDESCRIPTOR{};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = static_cast<BYTE>(GetDeviceCaps(hdc, BITSPIXEL));
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    filled = true;
  }
  const int index = ChoosePixelFormat(hdc, &descriptor);
  DebugPrint("PixelFormat Selected: %d\nBPP: %d\n", index, GetDeviceCaps(hdc, BITSPIXEL));
  return SetPixelFormat(hdc, index, &descriptor);
}

void ResizeViewport(int width, int height) {
  if (height == 0) {
    height = 1;
  }
  glViewport(0, 0, width, height);
}

void DebugPrint(const char* format, ...) {
  // vsnprintf cuts a longer text to its first 1023 characters and terminates it.
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  OutputDebugStringA(buffer);
}
