// The X11 backend's windows: the X window behind each record with the properties window
// managers read, the frame measured so that the outer size is the one asked for, and the
// backend's one event switch, where X events become window state and posted messages. It knows
// nothing of GLX: the context half hangs its surface on the window's X11 record.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/common/windows.h"

namespace x11 {

// What the GLX half made for a window when its pixel format was set; only that half looks
// inside.
struct GlxSurface;

// The X11 side of a window record.
struct WindowData {
  Window handle = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;       // created for a non-default visual, else 0
  bool unmapped = false;       // shown, but unmapped since
  int wmState = -1;            // ICCCM WM_STATE as the window manager last set it; -1 for none
  bool netHidden = false;      // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
  bool reparented = false;     // in a window manager's frame
  bool fullyObscured = false;  // the server says other windows cover all of it
  bool offScreen = false;      // all of it lies outside the screen
  // The outer size asked for is fitted to the window manager's frame when the frame is known,
  // and again when another manager takes the window over, unless someone else has resized the
  // client: askedWidth by askedHeight is the client size this layer last asked for.
  bool fitPending = true;
  bool resizedByOthers = false;
  int askedWidth = 0;
  int askedHeight = 0;
  GlxSurface* surface = nullptr;
};

// The X11 record of a window, null before its X window is made.
WindowData* Native(const HWND__* window);

// Gives the window an X window with the visual: makes it, or, when the pixel format is set after
// the window was made, makes it again, since an X window's visual is fixed when it is created.
// Only a window not shown yet can be made again. False when no X window can be had.
bool ProvideNativeWindow(HWND__* window, Visual* visual, int depth);

// The backend's window calls (see platform/common/window_system.h).
bool RealizeWindow(HWND__* window);
void ShowNativeWindow(HWND__* window);
void DestroyNativeWindow(HWND__* window, bool gone);
void TakeInEvents();

// Sets the title, class, protocols and the other properties window managers read. The
// WM_CLASS instance is the program's name (ICCCM), the class className.
void SetCommonProperties(Display* display, Window handle, const std::string& title,
                         const std::string& className);

// Turns one X event into queued messages or window state; the event switch of the backend.
void TranslateEvent(XEvent& event);

// Answers a window manager's _NET_WM_PING, whichever of our windows it was sent to.
bool AnswerPing(const XEvent& event);

}  // namespace x11
