// The offscreen context on Windows: a WGL context on a window that is never shown, whose back
// buffer is drawn into and read back. Same interface as the EGL one the Linux tests use.
#include <windows.h>

#include <cstdio>

#include "offscreen_gl.h"

namespace {

constexpr char kClassName[] = "OffscreenGl";

LRESULT CALLBACK HiddenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Width and height are the client size, so AdjustWindowRect first grows the rectangle by the frame
// and caption. The style leaves out WS_VISIBLE, which keeps the window off the screen.
HWND CreateHiddenWindow(int width, int height) {
  WNDCLASSA windowClass = {};
  // A DC of the window's own lasts as long as the window, so the constructor can fetch it once and
  // keep it for every later call.
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = HiddenWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);  // fails harmlessly when a second context registers it again
  RECT outer = {0, 0, width, height};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowExA(0, kClassName, kClassName, WS_OVERLAPPEDWINDOW, 0, 0,
                         outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

}  // namespace

// Each handle is stored as soon as it is usable, so the destructor can release what was made
// before a later step failed.
OffscreenGl::OffscreenGl(int width, int height, int alphaBits) : width_(width), height_(height) {
  HWND hwnd = CreateHiddenWindow(width, height);
  if (hwnd == nullptr) {
    std::fprintf(stderr, "WGL: cannot create the hidden window\n");
    return;
  }
  display_ = hwnd;
  HDC hdc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR descriptor = {};
  descriptor.nSize = sizeof descriptor;
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cColorBits = 32;
  descriptor.cAlphaBits = static_cast<BYTE>(alphaBits);
  descriptor.cDepthBits = 16;
  // The format must be set before wglCreateContext. ChoosePixelFormat returns the nearest match,
  // so the alpha and depth bits are requests rather than guarantees.
  const int format = ChoosePixelFormat(hdc, &descriptor);
  if (format == 0 || !SetPixelFormat(hdc, format, &descriptor)) {
    std::fprintf(stderr, "WGL: no double-buffered RGBA pixel format\n");
    return;
  }
  surface_ = hdc;
  context_ = wglCreateContext(hdc);
  if (context_ == nullptr) {
    std::fprintf(stderr, "WGL: cannot create the context\n");
    return;
  }
  // On success the new context is left current on the constructing thread.
  ok_ = wglMakeCurrent(hdc, static_cast<HGLRC>(context_)) == TRUE;
}

// The context goes before the window, because destroying the window takes its DC along.
OffscreenGl::~OffscreenGl() {
  if (context_ != nullptr) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context_));
  }
  if (display_ != nullptr) {
    DestroyWindow(static_cast<HWND>(display_));
  }
}

void OffscreenGl::MakeCurrent() {
  wglMakeCurrent(static_cast<HDC>(surface_), static_cast<HGLRC>(context_));
}

void OffscreenGl::ReleaseCurrent() {
  wglMakeCurrent(nullptr, nullptr);
}

// Needs the context current and the frame not yet swapped, as it reads the back buffer. Rows come
// bottom first, four bytes a pixel: 632 by 453 gives 1,145,184 bytes.
std::vector<uint8_t> OffscreenGl::ReadPixels() const {
  std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}
