// Shared by the Xlib and GLX halves of the Win32-style layer: the window and device-context
// records behind the handles, the one display connection, the error reporter and trap, and
// the message-queue helpers the message box's modal loop needs.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>

#include "platform/win32.h"

// The device context: one per window (the program's class asks for a private one), holding
// the pixel format once it is set and the GLX drawable made for it.
struct HDC__ {
  HWND owner = nullptr;
  int pixelFormat = 0;  // 1-based position among the screen's frame-buffer configurations
  GLXFBConfig config = nullptr;
  GLXWindow drawable = 0;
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
};

struct HGLRC__ {
  GLXContext context = nullptr;
};

namespace x11 {

// The process's one connection, opened by the first window (or message box); null without one.
Display* Connect();
Display* Connection();

// The atoms the layer uses, interned once when the connection opens.
struct Atoms {
  Atom wmProtocols;
  Atom wmDeleteWindow;
  Atom netWmPing;
  Atom netWmName;
  Atom netWmIconName;
  Atom utf8String;
  Atom netWmPid;
  Atom netWmWindowType;
  Atom netWmWindowTypeNormal;
  Atom netWmWindowTypeDialog;
  Atom netSupported;
  Atom netSupportingWmCheck;
  Atom netFrameExtents;
  Atom netRequestFrameExtents;
};
const Atoms& GetAtoms();

// One line on standard error, prefixed with the subsystem ("X11", "GLX").
void Report(const char* subsystem, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Between these two calls X errors are caught instead of reported; the second returns the
// first error code caught (Success when none) after a round trip to the server.
void TrapErrors();
int UntrapErrors();

// Waits up to timeoutMs for the connection to have something to read; false on timeout.
bool WaitForEvents(Display* display, int timeoutMs);

// The record behind a handle this layer gave out, or null for anything else.
HWND__* FindWindow(HWND hwnd);

// The window whose device context this is, or null for anything else.
HWND__* FindWindowOfDc(HDC hdc);

// Sets the title, class, protocols and the other properties window managers read.
void SetCommonProperties(Display* display, Window handle, const std::string& title,
                         const std::string& className);

// Re-creates the still unmapped X window with another visual, every property set again.
bool RecreateWindow(HWND__* window, Visual* visual, int depth);

// Turns one X event into queued messages or window state; the event switch of the layer.
void TranslateEvent(XEvent& event);

// Answers a window manager's _NET_WM_PING, whichever of our windows it was sent to.
bool AnswerPing(const XEvent& event);

// For modal loops: dispatches the queued messages up to a WM_QUIT, which stays queued
// (returns false when one waits); then sends one WM_PAINT to each invalid visible window.
bool DispatchQueuedMessages();
void PaintInvalidWindows();

// Releases the GLX drawable of a window's device context (defined with the GLX half).
void DestroyDrawable(HDC__& dc);

}  // namespace x11
