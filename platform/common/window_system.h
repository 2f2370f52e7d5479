// The seam between the Win32-style calls and a window system: the table of calls each backend
// (X11, and others beside it) fills in, and the one in use. The shared layer keeps the window
// records, the queue and the message calls, and asks the backend in use only for what a window
// system does: native windows, events, pixel formats and contexts, the message box.
#pragma once

#include <string>

#include "platform/common/windows.h"

namespace platform {

struct WindowSystem {
  const char* name;
  // Opens the connection; false, having said why in one line, when this system does not answer.
  bool (*connect)();

  // The native window of a record whose WM_CREATE has been handled: made here unless setting
  // the pixel format made it already. The backend may fit the client size to its frame. False
  // when no window can be made.
  bool (*realizeWindow)(HWND__* window);
  void (*showWindow)(HWND__* window);
  // Releases what the backend made for the window; the record stays. gone: the window system
  // has destroyed the native window already, so nothing more may be sent about it.
  void (*destroyWindow)(HWND__* window, bool gone);

  // Turns everything the window system has sent into window state and posted messages,
  // without waiting; and waits up to timeoutMs for it to send more (false on timeout).
  void (*takeInEvents)();
  bool (*waitForEvents)(int timeoutMs);

  // A modal box over owner (null for none) that keeps the program's other windows served until
  // it is dismissed or a WM_QUIT waits.
  void (*messageBox)(HWND__* owner, const std::string& text, const std::string& caption,
                     bool errorSign);

  // Pixel formats are numbered from 1; 0 is none. bitsPerPixel is the screen's colour depth.
  int (*bitsPerPixel)();
  int (*choosePixelFormat)(const PIXELFORMATDESCRIPTOR& descriptor);
  bool (*setPixelFormat)(HWND__* window, int format);
  bool (*swapBuffers)(HWND__* window);

  // Rendering contexts, as the backend's own handle (null on failure). makeCurrent with a null
  // window and context leaves none current.
  void* (*createContext)(HWND__* window);
  bool (*makeCurrent)(HWND__* window, void* context);
  void (*deleteContext)(void* context);

  // For a system that is tried before others: connect keeps its reason instead of saying it,
  // and this says it, only when no later system answers either. Null when connect says it.
  void (*reportRefusal)() = nullptr;
};

// The system in use, null until one has connected.
const WindowSystem* CurrentWindowSystem();
void UseWindowSystem(const WindowSystem* system);

}  // namespace platform
