// Windows, window classes and the message queue over Xlib: the display connection and its
// error handlers, the X window behind each HWND, and the one place where X events become
// window messages.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "platform/x11_internal.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The display connection and X errors.

Display* g_display = nullptr;
x11::Atoms g_atoms;
Cursor g_arrowCursor = 0;

bool g_trapping = false;
int g_trappedError = Success;

struct ReportedError {
  int code;
  int request;
  int minor;
};
std::vector<ReportedError> g_reportedErrors;

int64_t NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Losing the server leaves nothing to draw on: the process ends at once, without unwinding
// into code that would only make more failing calls.
int OnConnectionLost(Display*) {
  static const char kMessage[] = "X11: connection to the X server was lost\n";
  if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // Nothing more can be said.
  }
  _exit(1);
}

// Xlib writes to the server with writev, so a write to a server that has just gone away would
// kill the process with SIGPIPE before Xlib sees the loss and calls OnConnectionLost. Left as
// it is when the program has its own handler.
void IgnoreBrokenPipes() {
  struct sigaction current = {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    signal(SIGPIPE, SIG_IGN);
  }
}

bool AlreadyReported(const XErrorEvent& error) {
  for (const ReportedError& seen : g_reportedErrors) {
    if (seen.code == error.error_code && seen.request == error.request_code &&
        seen.minor == error.minor_code) {
      return true;
    }
  }
  g_reportedErrors.push_back({error.error_code, error.request_code, error.minor_code});
  return false;
}

// Xlib's default handler exits on any protocol error; ours catches errors while a trap is
// set and otherwise reports each kind of error once, so a repeated one cannot flood the log.
int OnXError(Display* display, XErrorEvent* error) {
  if (g_trapping) {
    if (g_trappedError == Success) {
      g_trappedError = error->error_code;
    }
    return 0;
  }
  if (!AlreadyReported(*error)) {
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    x11::Report("X11", "%s (request %d.%d)", text, error->request_code, error->minor_code);
  }
  return 0;
}

void InternAtoms(Display* display) {
  static const struct {
    const char* name;
    Atom x11::Atoms::*field;
  } kAtoms[] = {{"WM_PROTOCOLS", &x11::Atoms::wmProtocols},
                {"WM_DELETE_WINDOW", &x11::Atoms::wmDeleteWindow},
                {"_NET_WM_PING", &x11::Atoms::netWmPing},
                {"_NET_WM_NAME", &x11::Atoms::netWmName},
                {"_NET_WM_ICON_NAME", &x11::Atoms::netWmIconName},
                {"UTF8_STRING", &x11::Atoms::utf8String},
                {"_NET_WM_PID", &x11::Atoms::netWmPid},
                {"_NET_WM_WINDOW_TYPE", &x11::Atoms::netWmWindowType},
                {"_NET_WM_WINDOW_TYPE_NORMAL", &x11::Atoms::netWmWindowTypeNormal},
                {"_NET_WM_WINDOW_TYPE_DIALOG", &x11::Atoms::netWmWindowTypeDialog},
                {"_NET_SUPPORTED", &x11::Atoms::netSupported},
                {"_NET_SUPPORTING_WM_CHECK", &x11::Atoms::netSupportingWmCheck},
                {"_NET_FRAME_EXTENTS", &x11::Atoms::netFrameExtents},
                {"_NET_REQUEST_FRAME_EXTENTS", &x11::Atoms::netRequestFrameExtents}};
  constexpr int kCount = sizeof kAtoms / sizeof kAtoms[0];
  // One round trip for all of them.
  char* names[kCount];
  Atom atoms[kCount];
  for (int i = 0; i < kCount; ++i) {
    names[i] = const_cast<char*>(kAtoms[i].name);
  }
  XInternAtoms(display, names, kCount, False, atoms);
  for (int i = 0; i < kCount; ++i) {
    g_atoms.*kAtoms[i].field = atoms[i];
  }
}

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

// Every window ever made keeps its record, so a stale handle is still recognised as ours.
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

bool IsLive(const HWND__* window) {
  return window != nullptr && !window->destroyed;
}

LRESULT Send(HWND__* window, UINT message, WPARAM wParam, LPARAM lParam) {
  return window->procedure(window, message, wParam, lParam);
}

LPARAM ClientSizeParam(const HWND__* window) {
  return MAKELPARAM(static_cast<WORD>(window->clientWidth),
                    static_cast<WORD>(window->clientHeight));
}

void ChangeUtf8Property(Display* display, Window handle, Atom property, const std::string& value) {
  XChangeProperty(display, handle, property, g_atoms.utf8String, 8, PropModeReplace,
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
  XSetWMNormalHints(g_display, window->handle, hints);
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
  const int screen = DefaultScreen(g_display);
  const Window root = RootWindow(g_display, screen);
  *ownColormap = 0;
  XSetWindowAttributes attributes = {};
  unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask;
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask;
  if (visual == DefaultVisual(g_display, screen)) {
    attributes.colormap = DefaultColormap(g_display, screen);
  } else {
    *ownColormap = XCreateColormap(g_display, root, visual, AllocNone);
    attributes.colormap = *ownColormap;
  }
  if (window->cursor == ArrowCursorHandle()) {
    mask |= CWCursor;
    attributes.cursor = ArrowCursor(g_display);
  }
  x11::TrapErrors();
  const Window handle = XCreateWindow(g_display, root, window->x, window->y,
                                      static_cast<unsigned>(window->clientWidth),
                                      static_cast<unsigned>(window->clientHeight), 0, depth,
                                      InputOutput, visual, mask, &attributes);
  if (x11::UntrapErrors() != Success) {
    x11::Report("X11", "cannot create a window of depth %d", depth);
    if (*ownColormap != 0) {
      XFreeColormap(g_display, *ownColormap);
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
  x11::SetCommonProperties(g_display, handle, window->title, window->className);
  const long windowType = static_cast<long>(g_atoms.netWmWindowTypeNormal);
  XChangeProperty(g_display, handle, g_atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&windowType), 1);
  SetSizeHints(window);
  return true;
}

void ReleaseXWindow(Window handle, Colormap colormap) {
  XDestroyWindow(g_display, handle);
  if (colormap != 0) {
    XFreeColormap(g_display, colormap);
  }
}

// Reads a property of 32-bit items; the caller frees the result with XFree.
unsigned long ReadProperty(Window handle, Atom property, Atom type, unsigned char** data) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  *data = nullptr;
  if (XGetWindowProperty(g_display, handle, property, 0, LONG_MAX, False, type, &actualType,
                         &actualFormat, &count, &remaining, data) != Success) {
    return 0;
  }
  if (actualType != type || actualFormat != 32) {
    if (*data != nullptr) {
      XFree(*data);
      *data = nullptr;
    }
    return 0;
  }
  return count;
}

// The window manager named on the root window, if it is still running: a manager that went
// away can leave its _NET_SUPPORTED behind.
bool ManagerIsRunning(Window root) {
  unsigned char* data = nullptr;
  Window check = 0;
  if (ReadProperty(root, g_atoms.netSupportingWmCheck, XA_WINDOW, &data) == 1) {
    check = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) {
    XFree(data);
  }
  if (check == 0) {
    return false;
  }
  x11::TrapErrors();
  Window self = 0;
  if (ReadProperty(check, g_atoms.netSupportingWmCheck, XA_WINDOW, &data) == 1) {
    self = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return x11::UntrapErrors() == Success && self == check;
}

bool ManagerSupports(Atom feature) {
  const Window root = DefaultRootWindow(g_display);
  if (!ManagerIsRunning(root)) {
    return false;
  }
  unsigned char* data = nullptr;
  const unsigned long count = ReadProperty(root, g_atoms.netSupported, XA_ATOM, &data);
  const unsigned long* atoms = reinterpret_cast<unsigned long*>(data);
  const bool supported = std::find(atoms, atoms + count, feature) != atoms + count;
  if (data != nullptr) {
    XFree(data);
  }
  return supported;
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
         event->xproperty.atom == g_atoms.netFrameExtents;
}

// Asks the window manager how big the frame of the still unmapped window will be, and waits a
// bounded time for the answer. False when there is no manager, or it does not say.
bool RequestFrameExtents(HWND__* window, FrameExtents* extents) {
  if (!ManagerSupports(g_atoms.netRequestFrameExtents)) {
    return false;
  }
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = window->handle;
  request.xclient.message_type = g_atoms.netRequestFrameExtents;
  request.xclient.format = 32;
  XSendEvent(g_display, DefaultRootWindow(g_display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);

  const int64_t deadline = NowMilliseconds() + kFrameExtentsTimeoutMs;
  XEvent reply;
  Window handle = window->handle;
  while (
      !XCheckIfEvent(g_display, &reply, IsFrameExtentsEvent, reinterpret_cast<XPointer>(&handle))) {
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0 || !x11::WaitForEvents(g_display, static_cast<int>(left))) {
      break;
    }
  }
  unsigned char* data = nullptr;
  const bool known = ReadProperty(window->handle, g_atoms.netFrameExtents, XA_CARDINAL, &data) == 4;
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
  XResizeWindow(g_display, window->handle, static_cast<unsigned>(window->clientWidth),
                static_cast<unsigned>(window->clientHeight));
  SetSizeHints(window);
}

int OuterSize(int requested, int fallback) {
  return requested == CW_USEDEFAULT ? fallback : std::max(1, requested);
}

// ---------------------------------------------------------------------------------------------
// The message queue: posted and queued messages in the order they came. WM_PAINT is never
// queued; it is made up for an invalid window whenever nothing else waits.

std::deque<MSG> g_queue;

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<DWORD>(NowMilliseconds());
  g_queue.push_back(msg);
}

void DropQueuedMessages(HWND hwnd) {
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                               [hwnd](const MSG& msg) { return msg.hwnd == hwnd; }),
                g_queue.end());
}

// A hidden window has no client area on screen, so, like a minimised one, it gets no paint.
bool NeedsPaint(const HWND__* window) {
  return !window->destroyed && window->visible && !window->hidden && window->invalid;
}

HWND__* WindowToPaint() {
  for (const auto& window : g_windows) {
    if (NeedsPaint(window.get())) {
      return window.get();
    }
  }
  return nullptr;
}

// Takes in everything the server has sent, without waiting for more.
void TakeInEvents() {
  if (g_display == nullptr) {
    return;
  }
  while (XPending(g_display) > 0) {
    XEvent event;
    XNextEvent(g_display, &event);
    x11::TranslateEvent(event);
  }
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// The layer's internal interface.

namespace x11 {

Display* Connect() {
  if (g_display != nullptr) {
    return g_display;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnConnectionLost);
  IgnoreBrokenPipes();
  g_display = XOpenDisplay(nullptr);
  if (g_display != nullptr) {
    InternAtoms(g_display);
  }
  return g_display;
}

Display* Connection() {
  return g_display;
}

const Atoms& GetAtoms() {
  return g_atoms;
}

void Report(const char* subsystem, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "%s: %s\n", subsystem, text);
  std::fflush(stderr);
}

void TrapErrors() {
  XSync(g_display, False);
  g_trapping = true;
  g_trappedError = Success;
}

int UntrapErrors() {
  XSync(g_display, False);
  g_trapping = false;
  return g_trappedError;
}

bool WaitForEvents(Display* display, int timeoutMs) {
  pollfd connection = {ConnectionNumber(display), POLLIN, 0};
  const int64_t deadline = NowMilliseconds() + timeoutMs;
  for (;;) {
    const int64_t left = std::max<int64_t>(0, deadline - NowMilliseconds());
    const int result = poll(&connection, 1, static_cast<int>(left));
    if (result >= 0 || errno != EINTR) {
      return result > 0;
    }
  }
}

HWND__* FindWindow(HWND hwnd) {
  for (const auto& window : g_windows) {
    if (window.get() == hwnd) {
      return window.get();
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
  ChangeUtf8Property(display, handle, g_atoms.netWmName, title);
  ChangeUtf8Property(display, handle, g_atoms.netWmIconName, title);

  Atom protocols[] = {g_atoms.wmDeleteWindow, g_atoms.netWmPing};
  XSetWMProtocols(display, handle, protocols, 2);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, handle, g_atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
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
        Post(window, WM_SIZE, 0, ClientSizeParam(window));
      }
      break;
    case UnmapNotify:
      // Unmapped while shown: iconified by the window manager. It reads as minimised, a client
      // area of 0 by 0, and draws nothing until it is mapped again.
      if (window != nullptr && window->visible && !window->hidden) {
        window->hidden = true;
        Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    case MapNotify:
      if (window != nullptr && window->hidden) {
        window->hidden = false;
        window->invalid = true;
        Post(window, WM_SIZE, SIZE_RESTORED, ClientSizeParam(window));
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type != g_atoms.wmProtocols) {
        break;
      }
      if (static_cast<Atom>(event.xclient.data.l[0]) == g_atoms.wmDeleteWindow) {
        if (window != nullptr) {
          Post(window, WM_CLOSE, 0, 0);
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
  if (event.type != ClientMessage || event.xclient.message_type != g_atoms.wmProtocols ||
      static_cast<Atom>(event.xclient.data.l[0]) != g_atoms.netWmPing) {
    return false;
  }
  const Window root = DefaultRootWindow(g_display);
  XEvent reply = event;
  reply.xclient.window = root;
  XSendEvent(g_display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
  XFlush(g_display);
  return true;
}

bool DispatchQueuedMessages() {
  while (!g_queue.empty()) {
    if (g_queue.front().message == WM_QUIT) {
      return false;
    }
    const MSG msg = g_queue.front();
    g_queue.pop_front();
    DispatchMessageA(&msg);
  }
  return true;
}

void PaintInvalidWindows() {
  // By index: a window procedure may create windows while it paints.
  for (size_t i = 0; i < g_windows.size(); ++i) {
    HWND__* window = g_windows[i].get();
    if (NeedsPaint(window)) {
      Send(window, WM_PAINT, 0, 0);
    }
  }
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
  const int screen = DefaultScreen(g_display);
  if (!GiveXWindow(window, DefaultVisual(g_display, screen), DefaultDepth(g_display, screen))) {
    return nullptr;
  }
  g_windows.push_back(std::move(record));

  // The procedure may give the window another visual here (SetPixelFormat), so the frame is
  // measured on the X window it ends up with.
  if (Send(window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (window->destroyed) {
    return nullptr;
  }
  FitClientToOuterSize(window, outerWidth, outerHeight);
  Send(window, WM_SIZE, 0, ClientSizeParam(window));
  return window;
}

BOOL ShowWindow(HWND hwnd, int) {
  HWND__* window = x11::FindWindow(hwnd);
  if (!IsLive(window)) {
    return FALSE;
  }
  const BOOL wasVisible = window->visible ? TRUE : FALSE;
  if (!window->visible) {
    window->visible = true;
    XMapWindow(g_display, window->handle);
    XFlush(g_display);
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) {
  HWND__* window = x11::FindWindow(hwnd);
  if (!IsLive(window)) {
    return FALSE;
  }
  if (NeedsPaint(window)) {
    Send(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  HWND__* window = x11::FindWindow(hwnd);
  if (!IsLive(window) || window->destroying) {
    return FALSE;
  }
  window->destroying = true;
  Send(window, WM_DESTROY, 0, 0);
  window->destroyed = true;
  window->visible = false;
  DropQueuedMessages(window);
  x11::DestroyDrawable(window->dc);
  ReleaseXWindow(window->handle, window->colormap);
  XFlush(g_display);
  return TRUE;
}

// -----------------------------------------------------------------------------------------------
// Messages and painting. The filter arguments of PeekMessageA are not applied: the program
// always asks for every message of every window.

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  if (msg == nullptr) {
    return FALSE;
  }
  TakeInEvents();
  if (!g_queue.empty()) {
    *msg = g_queue.front();
    if ((removeFlags & PM_REMOVE) != 0) {
      g_queue.pop_front();
    }
    return TRUE;
  }
  if (HWND__* window = WindowToPaint()) {
    *msg = MSG{};
    msg->hwnd = window;
    msg->message = WM_PAINT;
    msg->time = static_cast<DWORD>(NowMilliseconds());
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) {
  // No keyboard messages are made, so there is nothing to translate.
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) {
    return 0;
  }
  HWND__* window = x11::FindWindow(msg->hwnd);
  if (!IsLive(window)) {
    return 0;
  }
  return Send(window, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
  } else if (message == WM_PAINT) {
    ValidateRect(hwnd, nullptr);
  }
  return 0;
}

// A window is wholly valid or wholly invalid: a rectangle stands for the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  HWND__* window = x11::FindWindow(hwnd);
  if (!IsLive(window)) {
    return FALSE;
  }
  window->invalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  HWND__* window = x11::FindWindow(hwnd);
  if (!IsLive(window)) {
    return FALSE;
  }
  window->invalid = false;
  return TRUE;
}
