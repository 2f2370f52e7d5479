// Window classes and windows over Xlib: the X window behind each HWND with the properties
// window managers read, the frame measured so that the outer size is the one asked for, and
// the layer's one event switch, where X events become window state and posted messages.
#include "platform/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>

#include "platform/x11_display.h"
#include "platform/x11_queue.h"

namespace {

Cursor g_arrowCursor = 0;

// ---------------------------------------------------------------------------------------------
// Window classes.

struct WindowClass {
  std::string name;
  WNDPROC procedure;
  HCURSOR cursor;
};
std::vector<WindowClass> g_classes;

// The first class atom, as the system numbers registered classes.
constexpr ATOM kFirstClassAtom = 0xC000;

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

// The one cursor this layer knows: LoadCursorA's arrow, a token until a window needs it.
char g_arrowToken;
HCURSOR ArrowCursorHandle() {
  return reinterpret_cast<HCURSOR>(&g_arrowToken);
}

// ---------------------------------------------------------------------------------------------
// Windows.

std::vector<std::unique_ptr<HWND__>> g_windows;

// What CW_USEDEFAULT asks for as a size.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// How long the window manager gets to say how big its frame will be.
constexpr int kFrameExtentsTimeoutMs = 500;

HWND__* LiveWindowFor(Window handle) {
  for (const auto& window : g_windows) {
    if (!window->destroyed && window->handle == handle) {
      return window.get();
    }
  }
  return nullptr;
}

LPARAM ClientSizeParam(const HWND__* window) {
  return MAKELPARAM(static_cast<WORD>(window->clientWidth),
                    static_cast<WORD>(window->clientHeight));
}

void ChangeUtf8Property(Display* display, Window handle, Atom property, const std::string& value) {
  XChangeProperty(display, handle, property, x11::GetAtoms().utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.c_str()),
                  static_cast<int>(value.size()));
}

// WM_NORMAL_HINTS: the size, and the position when the caller chose one. North-west gravity
// places the frame's corner there, which is what a window position means to the caller.
void SetSizeHints(const HWND__* window) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PSize;
  hints->width = window->clientWidth;
  hints->height = window->clientHeight;
  if (window->placed) {
    hints->flags |= PPosition | PWinGravity;
    hints->x = window->x;
    hints->y = window->y;
    hints->win_gravity = NorthWestGravity;
  }
  XSetWMNormalHints(x11::Connection(), window->handle, hints);
  XFree(hints);
}

Cursor ArrowCursor(Display* display) {
  if (g_arrowCursor == 0) {
    g_arrowCursor = XCreateFontCursor(display, XC_left_ptr);
  }
  return g_arrowCursor;
}

// Creates the X window for the record with the given visual, without background (the server
// never erases it: every frame covers the whole client area).
Window CreateXWindow(const HWND__* window, Visual* visual, int depth, Colormap* ownColormap) {
  const int screen = DefaultScreen(x11::Connection());
  const Window root = RootWindow(x11::Connection(), screen);
  *ownColormap = 0;
  XSetWindowAttributes attributes = {};
  unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask;
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask;
  if (visual == DefaultVisual(x11::Connection(), screen)) {
    attributes.colormap = DefaultColormap(x11::Connection(), screen);
  } else {
    *ownColormap = XCreateColormap(x11::Connection(), root, visual, AllocNone);
    attributes.colormap = *ownColormap;
  }
  if (window->cursor == ArrowCursorHandle()) {
    mask |= CWCursor;
    attributes.cursor = ArrowCursor(x11::Connection());
  }
  x11::TrapErrors();
  const Window handle = XCreateWindow(x11::Connection(), root, window->x, window->y,
                                      static_cast<unsigned>(window->clientWidth),
                                      static_cast<unsigned>(window->clientHeight), 0, depth,
                                      InputOutput, visual, mask, &attributes);
  if (x11::UntrapErrors() != Success) {
    x11::Report("X11", "cannot create a window of depth %d", depth);
    if (*ownColormap != 0) {
      XFreeColormap(x11::Connection(), *ownColormap);
      *ownColormap = 0;
    }
    return 0;
  }
  return handle;
}

bool GiveXWindow(HWND__* window, Visual* visual, int depth) {
  Colormap colormap = 0;
  const Window handle = CreateXWindow(window, visual, depth, &colormap);
  if (handle == 0) {
    return false;
  }
  window->handle = handle;
  window->visual = visual;
  window->depth = depth;
  window->colormap = colormap;
  x11::SetCommonProperties(x11::Connection(), handle, window->title, window->className);
  const long windowType = static_cast<long>(x11::GetAtoms().netWmWindowTypeNormal);
  XChangeProperty(x11::Connection(), handle, x11::GetAtoms().netWmWindowType, XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&windowType), 1);
  SetSizeHints(window);
  return true;
}

void ReleaseXWindow(Window handle, Colormap colormap) {
  XDestroyWindow(x11::Connection(), handle);
  if (colormap != 0) {
    XFreeColormap(x11::Connection(), colormap);
  }
}

struct FrameExtents {
  long left;
  long right;
  long top;
  long bottom;
};

Bool IsFrameExtentsEvent(Display*, XEvent* event, XPointer handle) {
  return event->type == PropertyNotify && event->xproperty.state == PropertyNewValue &&
         event->xproperty.window == *reinterpret_cast<Window*>(handle) &&
         event->xproperty.atom == x11::GetAtoms().netFrameExtents;
}

// Asks the window manager how big the frame of the still unmapped window will be, and waits a
// bounded time for the answer. False when there is no manager, or it does not say.
bool RequestFrameExtents(HWND__* window, FrameExtents* extents) {
  if (!x11::ManagerSupports(x11::GetAtoms().netRequestFrameExtents)) {
    return false;
  }
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = window->handle;
  request.xclient.message_type = x11::GetAtoms().netRequestFrameExtents;
  request.xclient.format = 32;
  XSendEvent(x11::Connection(), DefaultRootWindow(x11::Connection()), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);

  const int64_t deadline = x11::NowMilliseconds() + kFrameExtentsTimeoutMs;
  XEvent reply;
  Window handle = window->handle;
  while (!XCheckIfEvent(x11::Connection(), &reply, IsFrameExtentsEvent,
                        reinterpret_cast<XPointer>(&handle))) {
    const int64_t left = deadline - x11::NowMilliseconds();
    if (left <= 0 || !x11::WaitForEvents(x11::Connection(), static_cast<int>(left))) {
      break;
    }
  }
  unsigned char* data = nullptr;
  const bool known =
      x11::ReadProperty(window->handle, x11::GetAtoms().netFrameExtents, XA_CARDINAL, &data) == 4;
  if (known) {
    const long* values = reinterpret_cast<long*>(data);
    *extents = {values[0], values[1], values[2], values[3]};
  }
  if (data != nullptr) {
    XFree(data);
  }
  return known;
}

// The caller's size is the outer size, frame included: where the window manager tells its
// frame, the client area is what remains; without one, the client area is the whole size.
void FitClientToOuterSize(HWND__* window, int outerWidth, int outerHeight) {
  FrameExtents extents = {0, 0, 0, 0};
  if (!RequestFrameExtents(window, &extents)) {
    return;
  }
  window->clientWidth = std::max(1, outerWidth - static_cast<int>(extents.left + extents.right));
  window->clientHeight = std::max(1, outerHeight - static_cast<int>(extents.top + extents.bottom));
  XResizeWindow(x11::Connection(), window->handle, static_cast<unsigned>(window->clientWidth),
                static_cast<unsigned>(window->clientHeight));
  SetSizeHints(window);
}

int OuterSize(int requested, int fallback) {
  return requested == CW_USEDEFAULT ? fallback : std::max(1, requested);
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// The layer's internal interface.

namespace x11 {

const std::vector<std::unique_ptr<HWND__>>& Windows() {
  return g_windows;
}

LRESULT Send(HWND__* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window->procedure(window, message, wParam, lParam);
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
      return window.get();
    }
  }
  return nullptr;
}

void SetCommonProperties(Display* display, Window handle, const std::string& title,
                         const std::string& className) {
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XClassHint classHint;
  classHint.res_name = const_cast<char*>(className.c_str());
  classHint.res_class = const_cast<char*>(className.c_str());
  // Also stores WM_CLIENT_MACHINE, the host that _NET_WM_PID below is counted on.
  Xutf8SetWMProperties(display, handle, title.c_str(), title.c_str(), nullptr, 0, nullptr, wmHints,
                       &classHint);
  XFree(wmHints);
  ChangeUtf8Property(display, handle, x11::GetAtoms().netWmName, title);
  ChangeUtf8Property(display, handle, x11::GetAtoms().netWmIconName, title);

  Atom protocols[] = {x11::GetAtoms().wmDeleteWindow, x11::GetAtoms().netWmPing};
  XSetWMProtocols(display, handle, protocols, 2);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, handle, x11::GetAtoms().netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

bool RecreateWindow(HWND__* window, Visual* visual, int depth) {
  if (window->visual == visual) {
    return true;
  }
  if (window->visible) {
    return false;
  }
  const Window oldHandle = window->handle;
  const Colormap oldColormap = window->colormap;
  if (!GiveXWindow(window, visual, depth)) {
    return false;
  }
  ReleaseXWindow(oldHandle, oldColormap);
  return true;
}

void TranslateEvent(XEvent& event) {
  HWND__* window = LiveWindowFor(event.xany.window);
  switch (event.type) {
    case Expose:
      if (window != nullptr) {
        window->invalid = true;
      }
      break;
    case ConfigureNotify:
      if (window != nullptr && (event.xconfigure.width != window->clientWidth ||
                                event.xconfigure.height != window->clientHeight)) {
        window->clientWidth = event.xconfigure.width;
        window->clientHeight = event.xconfigure.height;
        x11::Post(window, WM_SIZE, 0, ClientSizeParam(window));
      }
      break;
    case UnmapNotify:
      // Unmapped while shown: iconified by the window manager. It reads as minimised, a client
      // area of 0 by 0, and draws nothing until it is mapped again.
      if (window != nullptr && window->visible && !window->hidden) {
        window->hidden = true;
        x11::Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    case MapNotify:
      if (window != nullptr && window->hidden) {
        window->hidden = false;
        window->invalid = true;
        x11::Post(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type != x11::GetAtoms().wmProtocols) {
        break;
      }
      if (static_cast<Atom>(event.xclient.data.l[0]) == x11::GetAtoms().wmDeleteWindow) {
        if (window != nullptr) {
          x11::Post(window, WM_CLOSE, 0, 0);
        }
      } else {
        AnswerPing(event);
      }
      break;
    default:
      break;
  }
}

bool AnswerPing(const XEvent& event) {
  if (event.type != ClientMessage || event.xclient.message_type != x11::GetAtoms().wmProtocols ||
      static_cast<Atom>(event.xclient.data.l[0]) != x11::GetAtoms().netWmPing) {
    return false;
  }
  const Window root = DefaultRootWindow(x11::Connection());
  XEvent reply = event;
  reply.xclient.window = root;
  XSendEvent(x11::Connection(), root, False, SubstructureNotifyMask | SubstructureRedirectMask,
             &reply);
  XFlush(x11::Connection());
  return true;
}

}  // namespace x11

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
  if (windowClass == nullptr || x11::Connect() == nullptr) {
    return nullptr;
  }
  auto record = std::make_unique<HWND__>();
  HWND__* window = record.get();
  window->procedure = windowClass->procedure;
  window->className = windowClass->name;
  window->title = windowName != nullptr ? windowName : "";
  window->cursor = windowClass->cursor;
  window->placed = x != CW_USEDEFAULT;
  window->x = window->placed ? x : 0;
  window->y = window->placed ? y : 0;
  const int outerWidth = OuterSize(width, kDefaultWidth);
  const int outerHeight = OuterSize(height, kDefaultHeight);
  window->clientWidth = outerWidth;
  window->clientHeight = outerHeight;
  window->dc.owner = window;
  const int screen = DefaultScreen(x11::Connection());
  if (!GiveXWindow(window, DefaultVisual(x11::Connection(), screen),
                   DefaultDepth(x11::Connection(), screen))) {
    return nullptr;
  }
  g_windows.push_back(std::move(record));

  // The procedure may give the window another visual here (SetPixelFormat), so the frame is
  // measured on the X window it ends up with.
  if (x11::Send(window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (window->destroyed) {
    return nullptr;
  }
  FitClientToOuterSize(window, outerWidth, outerHeight);
  x11::Send(window, WM_SIZE, 0, ClientSizeParam(window));
  return window;
}

BOOL ShowWindow(HWND hwnd, int) {
  HWND__* window = x11::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  const BOOL wasVisible = window->visible ? TRUE : FALSE;
  if (!window->visible) {
    window->visible = true;
    XMapWindow(x11::Connection(), window->handle);
    XFlush(x11::Connection());
  }
  return wasVisible;
}

BOOL DestroyWindow(HWND hwnd) {
  HWND__* window = x11::FindLiveWindow(hwnd);
  if (window == nullptr || window->destroying) {
    return FALSE;
  }
  window->destroying = true;
  x11::Send(window, WM_DESTROY, 0, 0);
  window->destroyed = true;
  window->visible = false;
  x11::DropQueuedMessages(window);
  if (window->dc.release != nullptr) {
    window->dc.release(window->dc);
  }
  ReleaseXWindow(window->handle, window->colormap);
  XFlush(x11::Connection());
  return TRUE;
}
