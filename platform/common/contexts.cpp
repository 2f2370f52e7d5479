// Device contexts, pixel formats and rendering contexts as the host sees them: the checks every
// backend shares (a live window, a format set once, a context of ours), and the backend's own
// calls for the rest.
#include <algorithm>
#include <vector>

#include "platform/common/window_system.h"
#include "platform/common/windows.h"

struct HGLRC__ {
  void* context = nullptr;  // the backend's handle
};

namespace {

std::vector<HGLRC__*> g_contexts;

bool IsOurContext(HGLRC hglrc) {
  return std::find(g_contexts.begin(), g_contexts.end(), hglrc) != g_contexts.end();
}

const platform::WindowSystem* System() {
  return platform::CurrentWindowSystem();
}

// The window of a device context whose pixel format is set, or null.
HWND__* WindowWithFormat(HDC hdc) {
  HWND__* window = platform::FindWindowOfDc(hdc);
  return window != nullptr && window->dc.pixelFormat != 0 ? window : nullptr;
}

}  // namespace

HDC GetDC(HWND hwnd) {
  HWND__* window = platform::FindLiveWindow(hwnd);
  return window != nullptr ? &window->dc : nullptr;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (index != BITSPIXEL || platform::FindWindowOfDc(hdc) == nullptr || System() == nullptr) {
    return 0;
  }
  return System()->bitsPerPixel();
}

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor) {
  if (descriptor == nullptr || platform::FindWindowOfDc(hdc) == nullptr || System() == nullptr) {
    return 0;
  }
  return System()->choosePixelFormat(*descriptor);
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  HWND__* window = platform::FindWindowOfDc(hdc);
  if (window == nullptr || System() == nullptr || format < 1) {
    return FALSE;
  }
  // A window's pixel format is set once.
  if (window->dc.pixelFormat != 0) {
    return format == window->dc.pixelFormat ? TRUE : FALSE;
  }
  if (!System()->setPixelFormat(window, format)) {
    return FALSE;
  }
  window->dc.pixelFormat = format;
  return TRUE;
}

BOOL SwapBuffers(HDC hdc) {
  HWND__* window = WindowWithFormat(hdc);
  return window != nullptr && System()->swapBuffers(window) ? TRUE : FALSE;
}

HGLRC wglCreateContext(HDC hdc) {
  HWND__* window = WindowWithFormat(hdc);
  if (window == nullptr) {
    return nullptr;
  }
  void* context = System()->createContext(window);
  if (context == nullptr) {
    return nullptr;
  }
  g_contexts.push_back(new HGLRC__{context});
  return g_contexts.back();
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (hglrc == nullptr) {
    if (System() != nullptr) {
      System()->makeCurrent(nullptr, nullptr);
    }
    return TRUE;
  }
  HWND__* window = WindowWithFormat(hdc);
  if (!IsOurContext(hglrc) || window == nullptr) {
    return FALSE;
  }
  return System()->makeCurrent(window, hglrc->context) ? TRUE : FALSE;
}

BOOL wglDeleteContext(HGLRC hglrc) {
  if (!IsOurContext(hglrc)) {
    return FALSE;
  }
  System()->deleteContext(hglrc->context);
  g_contexts.erase(std::find(g_contexts.begin(), g_contexts.end(), hglrc));
  delete hglrc;
  return TRUE;
}
