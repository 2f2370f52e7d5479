// Window classes and windows as the host sees them: registration, the records behind HWND,
// creation with its WM_CREATE and first WM_SIZE, showing and destruction. The native window is
// the backend's: made once the creation message has been handled (or when the pixel format is
// set during it), so that it is made with the visual the program chose.
#include "platform/common/windows.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/common/queue.h"
#include "platform/common/window_system.h"

namespace {

struct WindowClass {
  std::string name;
  WNDPROC procedure;
  HCURSOR cursor;
};
std::vector<WindowClass> g_classes;
std::vector<std::unique_ptr<HWND__>> g_windows;

// The first class atom, as the system numbers registered classes.
constexpr ATOM kFirstClassAtom = 0xC000;
// What CW_USEDEFAULT asks for as a size.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Class names compare without regard to case, as the system compares them.
const WindowClass* FindClass(LPCSTR name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (const WindowClass& windowClass : g_classes) {
    if (strcasecmp(windowClass.name.c_str(), name) == 0) {
      return &windowClass;
    }
  }
  return nullptr;
}

// The one cursor this layer knows: LoadCursorA's arrow, a token the backends recognise.
char g_arrowToken;
HCURSOR ArrowCursorHandle() {
  return reinterpret_cast<HCURSOR>(&g_arrowToken);
}

int OuterSize(int requested, int fallback) {
  return requested == CW_USEDEFAULT ? fallback : std::max(1, requested);
}

std::unique_ptr<HWND__> NewRecord(const WindowClass& windowClass, LPCSTR title, int x, int y,
                                  int width, int height) {
  auto window = std::make_unique<HWND__>();
  window->procedure = windowClass.procedure;
  window->className = windowClass.name;
  window->title = title != nullptr ? title : "";
  window->cursor = windowClass.cursor;
  window->placed = x != CW_USEDEFAULT;
  window->x = window->placed ? x : 0;
  window->y = window->placed ? y : 0;
  window->outerWidth = OuterSize(width, kDefaultWidth);
  window->outerHeight = OuterSize(height, kDefaultHeight);
  // Until the backend knows the frame, the client is given the whole outer size.
  window->clientWidth = window->outerWidth;
  window->clientHeight = window->outerHeight;
  window->dc.owner = window.get();
  return window;
}

}  // namespace

namespace platform {

const std::vector<std::unique_ptr<HWND__>>& Windows() {
  return g_windows;
}

HWND__* FindLiveWindow(HWND hwnd) {
  for (const auto& window : g_windows) {
    if (window.get() == hwnd) {
      return window->destroyed ? nullptr : window.get();
    }
  }
  return nullptr;
}

HWND__* FindWindowOfDc(HDC hdc) {
  for (const auto& window : g_windows) {
    if (&window->dc == hdc) {
      return window->destroyed ? nullptr : window.get();
    }
  }
  return nullptr;
}

LRESULT Send(HWND__* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window->procedure(window, message, wParam, lParam);
}

LPARAM ClientSizeParam(const HWND__* window) {
  return MAKELPARAM(static_cast<WORD>(window->clientWidth),
                    static_cast<WORD>(window->clientHeight));
}

void SetMinimised(HWND__* window, bool minimised) {
  if (minimised == window->minimised) {
    return;
  }
  window->minimised = minimised;
  if (minimised) {
    Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    window->invalid = true;
    Post(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
  }
}

void SetClientSize(HWND__* window, int width, int height) {
  if (width == window->clientWidth && height == window->clientHeight) {
    return;
  }
  window->clientWidth = width;
  window->clientHeight = height;
  // A minimised window is told its size when it is restored.
  if (!window->minimised) {
    Post(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
  }
}

// The end of a window: from DestroyWindow, or because the window system destroyed it.
void EndWindow(HWND__* window, bool destroyedBySystem) {
  window->destroying = true;
  Send(window, WM_DESTROY, 0, 0);
  window->destroyed = true;
  window->visible = false;
  DropQueuedMessages(window);
  CurrentWindowSystem()->destroyWindow(window, destroyedBySystem);
}

bool IsArrowCursor(HCURSOR cursor) {
  return cursor != nullptr && cursor == ArrowCursorHandle();
}

std::string ProgramClass() {
  if (!g_classes.empty()) {
    return g_classes.front().name;
  }
  std::string name = program_invocation_short_name;
  if (!name.empty()) {
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  }
  return name;
}

}  // namespace platform

// -----------------------------------------------------------------------------------------------
// Window classes and windows.

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
  return instance == nullptr && cursorName == IDC_ARROW ? ArrowCursorHandle() : nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0' ||
      FindClass(windowClass->lpszClassName) != nullptr) {
    return 0;
  }
  g_classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hCursor});
  return static_cast<ATOM>(kFirstClassAtom + g_classes.size() - 1);
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
  const WindowClass* windowClass = FindClass(className);
  const platform::WindowSystem* system = platform::CurrentWindowSystem();
  if (windowClass == nullptr || system == nullptr) {
    return nullptr;
  }
  g_windows.push_back(NewRecord(*windowClass, windowName, x, y, width, height));
  HWND__* window = g_windows.back().get();
  // The procedure usually sets the pixel format here, which makes the native window.
  if (platform::Send(window, WM_CREATE, 0, 0) == -1 || window->destroyed ||
      !system->realizeWindow(window)) {
    DestroyWindow(window);
    return nullptr;
  }
  platform::Send(window, WM_SIZE, 0, platform::ClientSizeParam(window));
  return window;
}

BOOL ShowWindow(HWND hwnd, int) {
  HWND__* window = platform::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  if (window->visible) {
    return TRUE;
  }
  window->visible = true;
  platform::CurrentWindowSystem()->showWindow(window);
  return FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  HWND__* window = platform::FindLiveWindow(hwnd);
  if (window == nullptr || window->destroying) {
    return FALSE;
  }
  platform::EndWindow(window, false);
  return TRUE;
}
