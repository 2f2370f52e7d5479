// Window classes and windows over Xlib: the X window behind each HWND with the properties
// window managers read, the frame measured so that the outer size is the one asked for, and
// the layer's one event switch, where X events become window state and posted messages.
#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_queue.h"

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
// How long the window manager gets to say how big its frame will be before the window is
// shown. Short, since some managers list _NET_REQUEST_FRAME_EXTENTS and never answer; a later
// answer, or _NET_FRAME_EXTENTS set once the window is shown, still fits it.
constexpr int kFrameExtentsWaitMs = 50;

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

bool ReadFrameExtents(Window handle, FrameExtents* extents) {
  const std::vector<unsigned long> values =
      x11::ReadProperty(handle, x11::GetAtoms().netFrameExtents, XA_CARDINAL);
  if (values.size() != 4) {
    return false;
  }
  *extents = {static_cast<long>(values[0]), static_cast<long>(values[1]),
              static_cast<long>(values[2]), static_cast<long>(values[3])};
  return true;
}

Bool IsFrameExtentsEvent(Display*, XEvent* event, XPointer handle) {
  return event->type == PropertyNotify && event->xproperty.state == PropertyNewValue &&
         event->xproperty.window == *reinterpret_cast<Window*>(handle) &&
         event->xproperty.atom == x11::GetAtoms().netFrameExtents;
}

// Asks the window manager how big the frame of the still unmapped window will be, and waits a
// short time for the answer. False when there is no manager, or it has not said yet.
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

  const int64_t deadline = x11::NowMilliseconds() + kFrameExtentsWaitMs;
  XEvent reply;
  Window handle = window->handle;
  while (!XCheckIfEvent(x11::Connection(), &reply, IsFrameExtentsEvent,
                        reinterpret_cast<XPointer>(&handle))) {
    const int64_t left = deadline - x11::NowMilliseconds();
    if (left <= 0 || !x11::WaitForEvents(x11::Connection(), static_cast<int>(left))) {
      return false;
    }
  }
  return ReadFrameExtents(window->handle, extents);
}

// The caller's size is the outer size, frame included: once the frame is known, the client is
// made what remains, one time, and not when someone else has resized it by then. Before the
// window is shown the new size holds at once; afterwards the server's ConfigureNotify brings
// it. A frame of nothing is no answer yet: mutter 48 first says 0,0,0,0 and sets the real
// extents once its frame exists, and fitting to nothing would change nothing anyway.
void FitToFrame(HWND__* window, const FrameExtents& extents) {
  const bool noFrame =
      extents.left == 0 && extents.right == 0 && extents.top == 0 && extents.bottom == 0;
  if (!window->fitPending || noFrame) {
    return;
  }
  window->fitPending = false;
  const int width =
      std::max(1, window->outerWidth - static_cast<int>(extents.left + extents.right));
  const int height =
      std::max(1, window->outerHeight - static_cast<int>(extents.top + extents.bottom));
  if (width == window->clientWidth && height == window->clientHeight) {
    return;
  }
  if (!window->visible) {
    window->clientWidth = width;
    window->clientHeight = height;
    SetSizeHints(window);
  }
  XResizeWindow(x11::Connection(), window->handle, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
}

// The top-level window that holds the client: the frame of a reparenting window manager.
Window TopLevelOf(Window handle) {
  const Window root = DefaultRootWindow(x11::Connection());
  Window top = handle;
  for (;;) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x11::Connection(), top, &rootReturn, &parent, &children, &count) == 0) {
      return top;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == root || parent == 0) {
      return top;
    }
    top = parent;
  }
}

// Without EWMH the frame is measured: the top-level window around the client, its border
// included, less the client.
bool MeasureFrame(const HWND__* window, FrameExtents* extents) {
  Display* display = x11::Connection();
  x11::TrapErrors();
  const Window frame = TopLevelOf(window->handle);
  Window rootReturn = 0;
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  int clientX = 0;
  int clientY = 0;
  Window child = 0;
  const bool measured =
      frame != window->handle &&
      XGetGeometry(display, frame, &rootReturn, &x, &y, &width, &height, &border, &depth) != 0 &&
      XTranslateCoordinates(display, window->handle, frame, 0, 0, &clientX, &clientY, &child) != 0;
  if (x11::UntrapErrors() != Success || !measured) {
    return false;
  }
  const long edge = static_cast<long>(border);
  extents->left = clientX + edge;
  extents->top = clientY + edge;
  extents->right = static_cast<long>(width) - clientX - window->clientWidth + edge;
  extents->bottom = static_cast<long>(height) - clientY - window->clientHeight + edge;
  return true;
}

// ---------------------------------------------------------------------------------------------
// What X events do to a window.

// Minimised: iconic as the window manager says (ICCCM WM_STATE IconicState, or EWMH
// _NET_WM_STATE_HIDDEN, which some managers set while the window stays mapped), or unmapped
// while no manager keeps it in the normal state, which is what unmapping means without one.
bool IsMinimised(const HWND__* window) {
  return window->visible && (window->wmState == IconicState || window->netHidden ||
                             (window->unmapped && window->wmState != NormalState));
}

// Tells the window procedure when the window becomes minimised, and when it is restored.
void UpdateMinimised(HWND__* window) {
  const bool minimised = IsMinimised(window);
  if (minimised == window->minimised) {
    return;
  }
  window->minimised = minimised;
  if (minimised) {
    x11::Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    window->invalid = true;
    x11::Post(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
  }
}

Bool NoteReparent(Display*, XEvent* event, XPointer argument) {
  auto* search = reinterpret_cast<std::pair<Window, bool>*>(argument);
  if (event->type == ReparentNotify && event->xreparent.window == search->first) {
    search->second = true;
  }
  return False;
}

// A window manager that takes over a shown window reparents it into its frame: the server
// unmaps it, reparents it and maps it again, and the events come together. Looks at the queue
// without taking anything from it.
bool ReparentingFollows(Window handle) {
  std::pair<Window, bool> search(handle, false);
  XEvent unused;
  XCheckIfEvent(x11::Connection(), &unused, NoteReparent, reinterpret_cast<XPointer>(&search));
  return search.second;
}

int ReadWmState(Window handle) {
  const Atom wmState = x11::GetAtoms().wmState;
  const std::vector<unsigned long> values = x11::ReadProperty(handle, wmState, wmState);
  return values.empty() ? -1 : static_cast<int>(static_cast<long>(values[0]));
}

bool ReadNetHidden(Window handle) {
  const std::vector<unsigned long> atoms =
      x11::ReadProperty(handle, x11::GetAtoms().netWmState, XA_ATOM);
  return std::find(atoms.begin(), atoms.end(), x11::GetAtoms().netWmStateHidden) != atoms.end();
}

// ICCCM 4.1.5: a window manager's synthetic ConfigureNotify tells where the window is on the
// root window; only the server's own events tell its size.
void OnConfigure(HWND__* window, const XConfigureEvent& configure) {
  if (configure.send_event) {
    window->x = configure.x;
    window->y = configure.y;
    return;
  }
  if (configure.width == window->clientWidth && configure.height == window->clientHeight) {
    return;
  }
  // Resized by someone else before the frame was known: their size stands.
  window->fitPending = false;
  window->clientWidth = configure.width;
  window->clientHeight = configure.height;
  // A minimised window is told its size when it is restored.
  if (!window->minimised) {
    x11::Post(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
  }
}

void OnUnmap(HWND__* window) {
  window->unmapped = true;
  if (!ReparentingFollows(window->handle)) {
    UpdateMinimised(window);
  }
}

void OnMap(HWND__* window) {
  window->unmapped = false;
  window->invalid = true;
  UpdateMinimised(window);
  // Framed by a manager that does not say how big its frame is: measure it.
  FrameExtents extents;
  if (window->fitPending && window->reparented &&
      !x11::ManagerSupports(x11::GetAtoms().netFrameExtents) && MeasureFrame(window, &extents)) {
    FitToFrame(window, extents);
  }
}

void OnProperty(HWND__* window, const XPropertyEvent& property) {
  const x11::Atoms& atoms = x11::GetAtoms();
  if (property.atom == atoms.netFrameExtents) {
    FrameExtents extents;
    if (property.state == PropertyNewValue && ReadFrameExtents(window->handle, &extents)) {
      FitToFrame(window, extents);
    }
    return;
  }
  if (property.atom == atoms.wmState) {
    window->wmState = ReadWmState(window->handle);
  } else if (property.atom == atoms.netWmState) {
    window->netHidden = ReadNetHidden(window->handle);
  } else {
    return;
  }
  UpdateMinimised(window);
}

// The end of a window: from DestroyWindow, or because another client destroyed the X window,
// when the server has freed it with all that hung on it and nothing more is sent about it.
void EndWindow(HWND__* window, bool destroyedByServer) {
  window->destroying = true;
  x11::Send(window, WM_DESTROY, 0, 0);
  window->destroyed = true;
  window->visible = false;
  x11::DropQueuedMessages(window);
  if (destroyedByServer) {
    x11::ForgetResource(window->handle);
    window->dc.drawableGone = true;
  }
  if (window->dc.release != nullptr) {
    window->dc.release(window->dc);
  }
  if (destroyedByServer) {
    if (window->colormap != 0) {
      XFreeColormap(x11::Connection(), window->colormap);
    }
  } else {
    ReleaseXWindow(window->handle, window->colormap);
  }
  XFlush(x11::Connection());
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

void SetCommonProperties(Display* display, Window handle, const std::string& title,
                         const std::string& className) {
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XClassHint classHint;
  classHint.res_name = program_invocation_short_name;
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
  if (window == nullptr) {
    return;
  }
  switch (event.type) {
    case Expose:
      window->invalid = true;
      break;
    case ConfigureNotify:
      OnConfigure(window, event.xconfigure);
      break;
    case UnmapNotify:
      OnUnmap(window);
      break;
    case MapNotify:
      OnMap(window);
      break;
    case ReparentNotify:
      window->reparented = event.xreparent.parent != DefaultRootWindow(x11::Connection());
      break;
    case PropertyNotify:
      OnProperty(window, event.xproperty);
      break;
    case DestroyNotify:
      // Destroyed by another client: the normal end, with nothing sent to the dead window.
      if (event.xdestroywindow.window == window->handle && !window->destroying) {
        EndWindow(window, true);
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type != x11::GetAtoms().wmProtocols) {
        break;
      }
      if (static_cast<Atom>(event.xclient.data.l[0]) == x11::GetAtoms().wmDeleteWindow) {
        x11::Post(window, WM_CLOSE, 0, 0);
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
  window->outerWidth = outerWidth;
  window->outerHeight = outerHeight;
  window->fitPending = true;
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
  FrameExtents extents;
  if (RequestFrameExtents(window, &extents)) {
    FitToFrame(window, extents);
  }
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
  EndWindow(window, false);
  return TRUE;
}
