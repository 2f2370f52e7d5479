// The window half of the Xlib layer: the records behind HWND and HDC, and what the queue, the
// GLX half and the message box need of the windows. It knows nothing of GLX: the context half
// hangs its own state on a device context and leaves the function that releases it there.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

// What the context half made for a device context when its pixel format was set; only that
// half looks inside.
struct DcSurface;

// The device context: one per window (the program's class asks for a private one).
struct HDC__ {
  HWND owner = nullptr;
  int pixelFormat = 0;  // 1-based position among the screen's frame-buffer configurations
  DcSurface* surface = nullptr;
  // Installed with the surface; the window half calls it when the window goes.
  void (*release)(HDC__& dc) = nullptr;
};

struct HWND__ {
  WNDPROC procedure = nullptr;
  std::string className;
  std::string title;
  HCURSOR cursor = nullptr;
  Window handle = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;  // created for a non-default visual, else 0
  int x = 0;
  int y = 0;
  bool placed = false;  // the caller gave a position; otherwise the window manager chooses
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;
  bool hidden = false;  // shown, but unmapped since (iconified by the window manager)
  bool invalid = true;
  bool destroying = false;
  bool destroyed = false;
  HDC__ dc;

  // A hidden window has no client area on screen, so, like a minimised one, it gets no paint.
  bool NeedsPaint() const { return !destroyed && visible && !hidden && invalid; }
};

namespace x11 {

// Every window ever made, in the order made; each keeps its record, so a stale handle is still
// recognised as ours.
const std::vector<std::unique_ptr<HWND__>>& Windows();

// The record behind a handle this layer gave out for a window not destroyed yet, or null for
// anything else.
HWND__* FindLiveWindow(HWND hwnd);

// The window whose device context this is, or null for anything else.
HWND__* FindWindowOfDc(HDC hdc);

// Calls the window's procedure.
LRESULT Send(HWND__* window, UINT message, WPARAM wParam, LPARAM lParam);

// Sets the title, class, protocols and the other properties window managers read.
void SetCommonProperties(Display* display, Window handle, const std::string& title,
                         const std::string& className);

// Re-creates the still unmapped X window with another visual, every property set again.
bool RecreateWindow(HWND__* window, Visual* visual, int depth);

// Turns one X event into queued messages or window state; the event switch of the layer.
void TranslateEvent(XEvent& event);

// Answers a window manager's _NET_WM_PING, whichever of our windows it was sent to.
bool AnswerPing(const XEvent& event);

}  // namespace x11
