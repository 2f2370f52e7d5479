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
  // Installed with the surface; the window half calls it when the window goes. When another
  // client destroyed the window, the server has freed the drawable with it and nothing more
  // may be sent about it.
  void (*release)(HDC__& dc) = nullptr;
  bool drawableGone = false;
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
  bool unmapped = false;    // shown, but unmapped since
  int wmState = -1;         // ICCCM WM_STATE as the window manager last set it; -1 for none
  bool netHidden = false;   // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
  bool minimised = false;   // told so with WM_SIZE SIZE_MINIMIZED, and not restored since
  bool reparented = false;  // in a window manager's frame
  // The outer size asked for is fitted to the window manager's frame once, when the frame is
  // known, unless someone else has resized the client by then.
  int outerWidth = 0;
  int outerHeight = 0;
  bool fitPending = false;
  bool invalid = true;
  bool destroying = false;
  bool destroyed = false;
  HDC__ dc;

  // An unmapped or minimised window has no client area on screen, so it gets no paint.
  bool CanBePainted() const { return !destroyed && visible && !unmapped && !minimised; }
  bool NeedsPaint() const { return CanBePainted() && invalid; }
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

// The program's WM_CLASS class: its first window class's name, else its own name capitalised.
std::string ProgramClass();

// Sets the title, class, protocols and the other properties window managers read. The
// WM_CLASS instance is the program's name (ICCCM), the class className.
void SetCommonProperties(Display* display, Window handle, const std::string& title,
                         const std::string& className);

// Re-creates the still unmapped X window with another visual, every property set again.
bool RecreateWindow(HWND__* window, Visual* visual, int depth);

// Turns one X event into queued messages or window state; the event switch of the layer.
void TranslateEvent(XEvent& event);

// Answers a window manager's _NET_WM_PING, whichever of our windows it was sent to.
bool AnswerPing(const XEvent& event);

}  // namespace x11
