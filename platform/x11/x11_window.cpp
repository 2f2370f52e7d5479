// Windows over Xlib: the X window behind each record with the properties window managers
// read, the frame measured so that the outer size is the one asked for, and the backend's one
// event switch, where X events become window state and posted messages.
#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/common/clock.h"
#include "platform/common/queue.h"
#include "platform/common/report.h"
#include "platform/x11/x11_display.h"

namespace {

Cursor g_arrowCursor = 0;

// ---------------------------------------------------------------------------------------------
// Windows.

// How long the window manager gets to say how big its frame will be before the window is
// shown. Short, since some managers list _NET_REQUEST_FRAME_EXTENTS and never answer; a later
// answer, or _NET_FRAME_EXTENTS set once the window is shown, still fits it.
constexpr int kFrameExtentsWaitMs = 50;

HWND__* LiveWindowFor(Window handle) {
  for (const auto& window : platform::Windows()) {
    const x11::WindowData* data = x11::Native(window.get());
    if (!window->destroyed && data != nullptr && data->handle == handle) {
      return window.get();
    }
  }
  return nullptr;
}

void ChangeUtf8Property(Display* display, Window handle, Atom property, const std::string& value) {
  XChangeProperty(display, handle, property, x11::GetAtoms().utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.c_str()),
                  static_cast<int>(value.size()));
}

// WM_NORMAL_HINTS: the size, and the position when the caller chose one. North-west gravity
// places the frame's corner there, which is what a window position means to the caller.
void SetSizeHints(const HWND__* window, Window handle) {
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
  XSetWMNormalHints(x11::Connection(), handle, hints);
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
  attributes.event_mask =
      ExposureMask | StructureNotifyMask | PropertyChangeMask | VisibilityChangeMask;
  if (visual == DefaultVisual(x11::Connection(), screen)) {
    attributes.colormap = DefaultColormap(x11::Connection(), screen);
  } else {
    *ownColormap = XCreateColormap(x11::Connection(), root, visual, AllocNone);
    attributes.colormap = *ownColormap;
  }
  if (platform::IsArrowCursor(window->cursor)) {
    mask |= CWCursor;
    attributes.cursor = ArrowCursor(x11::Connection());
  }
  x11::TrapErrors();
  const Window handle = XCreateWindow(x11::Connection(), root, window->x, window->y,
                                      static_cast<unsigned>(window->clientWidth),
                                      static_cast<unsigned>(window->clientHeight), 0, depth,
                                      InputOutput, visual, mask, &attributes);
  if (x11::UntrapErrors() != Success) {
    platform::Report("X11", "cannot create a window of depth %d", depth);
    if (*ownColormap != 0) {
      XFreeColormap(x11::Connection(), *ownColormap);
      *ownColormap = 0;
    }
    return 0;
  }
  return handle;
}

// Makes the X window with every property window managers read, and records it on data.
bool GiveXWindow(const HWND__* window, x11::WindowData* data, Visual* visual, int depth) {
  Colormap colormap = 0;
  const Window handle = CreateXWindow(window, visual, depth, &colormap);
  if (handle == 0) {
    return false;
  }
  data->handle = handle;
  data->visual = visual;
  data->depth = depth;
  data->colormap = colormap;
  x11::SetCommonProperties(x11::Connection(), handle, window->title, window->className);
  const long windowType = static_cast<long>(x11::GetAtoms().netWmWindowTypeNormal);
  XChangeProperty(x11::Connection(), handle, x11::GetAtoms().netWmWindowType, XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&windowType), 1);
  SetSizeHints(window, handle);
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
  const Window handle = x11::Native(window)->handle;
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = handle;
  request.xclient.message_type = x11::GetAtoms().netRequestFrameExtents;
  request.xclient.format = 32;
  XSendEvent(x11::Connection(), DefaultRootWindow(x11::Connection()), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &request);

  const int64_t deadline = platform::NowMilliseconds() + kFrameExtentsWaitMs;
  XEvent reply;
  Window search = handle;
  while (!XCheckIfEvent(x11::Connection(), &reply, IsFrameExtentsEvent,
                        reinterpret_cast<XPointer>(&search))) {
    const int64_t left = deadline - platform::NowMilliseconds();
    if (left <= 0 || !x11::WaitForEvents(x11::Connection(), static_cast<int>(left))) {
      return false;
    }
  }
  return ReadFrameExtents(handle, extents);
}

// The caller's size is the outer size, frame included: once the frame is known, the client is
// made what remains, one time, and not when someone else has resized it by then. Before the
// window is shown the new size holds at once; afterwards the server's ConfigureNotify brings
// it. A frame of nothing is no answer yet: mutter 48 first says 0,0,0,0 and sets the real
// extents once its frame exists, and fitting to nothing would change nothing anyway.
void FitToFrame(HWND__* window, const FrameExtents& extents) {
  const bool noFrame =
      extents.left == 0 && extents.right == 0 && extents.top == 0 && extents.bottom == 0;
  x11::WindowData* data = x11::Native(window);
  if (!data->fitPending || noFrame) {
    return;
  }
  data->fitPending = false;
  const int width =
      std::max(1, window->outerWidth - static_cast<int>(extents.left + extents.right));
  const int height =
      std::max(1, window->outerHeight - static_cast<int>(extents.top + extents.bottom));
  data->askedWidth = width;
  data->askedHeight = height;
  if (width == window->clientWidth && height == window->clientHeight) {
    return;
  }
  if (!window->visible) {
    window->clientWidth = width;
    window->clientHeight = height;
    SetSizeHints(window, data->handle);
  }
  XResizeWindow(x11::Connection(), data->handle, static_cast<unsigned>(width),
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
  const Window handle = x11::Native(window)->handle;
  x11::TrapErrors();
  const Window frame = TopLevelOf(handle);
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
      frame != handle &&
      XGetGeometry(display, frame, &rootReturn, &x, &y, &width, &height, &border, &depth) != 0 &&
      XTranslateCoordinates(display, handle, frame, 0, 0, &clientX, &clientY, &child) != 0;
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
  const x11::WindowData* data = x11::Native(window);
  if (!x11::ManagerPresent()) {
    return window->visible && data->unmapped;
  }
  return window->visible && (data->wmState == IconicState || data->netHidden ||
                             (data->unmapped && data->wmState != NormalState));
}

// Tells the window procedure when the window becomes minimised, and when it is restored.
void UpdateMinimised(HWND__* window) {
  platform::SetMinimised(window, IsMinimised(window));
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

// The screen's size, kept up to date from the root's ConfigureNotify (RandR changes it).
int g_screenWidth = 0;
int g_screenHeight = 0;

// What the window system shows of the window: nothing while it is unmapped, lies wholly off
// the screen, or is wholly covered by other windows. A compositing manager draws windows from
// off-screen copies, so the server reports them unobscured whatever covers them; the check
// for one is made only when the server says covered.
void UpdateHidden(HWND__* window) {
  const x11::WindowData* data = x11::Native(window);
  const bool hidden =
      data->unmapped || data->offScreen || (data->fullyObscured && !x11::CompositorRunning());
  if (window->hidden && !hidden) {
    window->invalid = true;
  }
  window->hidden = hidden;
}

// Where the client lies on the root window: a framed client's own events give its place in the
// frame, so the server is asked.
void UpdateOffScreen(HWND__* window, int rootX, int rootY) {
  x11::WindowData* data = x11::Native(window);
  data->offScreen = rootX >= g_screenWidth || rootY >= g_screenHeight ||
                    rootX + window->clientWidth <= 0 || rootY + window->clientHeight <= 0;
  UpdateHidden(window);
}

void MeasurePlace(HWND__* window) {
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(x11::Connection());
  x11::TrapErrors();
  XTranslateCoordinates(x11::Connection(), x11::Native(window)->handle, root, 0, 0, &rootX, &rootY,
                        &child);
  if (x11::UntrapErrors() == Success) {
    UpdateOffScreen(window, rootX, rootY);
  }
}

// ICCCM 4.1.5: a window manager's synthetic ConfigureNotify tells where the window is on the
// root window; only the server's own events tell its size.
void OnConfigure(HWND__* window, const XConfigureEvent& configure) {
  x11::WindowData* data = x11::Native(window);
  if (configure.send_event) {
    window->x = configure.x;
    window->y = configure.y;
    UpdateOffScreen(window, configure.x, configure.y);
    return;
  }
  const bool resized =
      configure.width != window->clientWidth || configure.height != window->clientHeight;
  if (resized && (configure.width != data->askedWidth || configure.height != data->askedHeight)) {
    // Resized by someone else: their size stands, now and when another manager takes over.
    data->fitPending = false;
    data->resizedByOthers = true;
  }
  platform::SetClientSize(window, configure.width, configure.height);
  if (data->reparented) {
    MeasurePlace(window);
  } else {
    UpdateOffScreen(window, configure.x, configure.y);
  }
}

void OnVisibility(HWND__* window, const XVisibilityEvent& visibility) {
  x11::Native(window)->fullyObscured = visibility.state == VisibilityFullyObscured;
  UpdateHidden(window);
}

// The manager went, or another took over. A property the dead one left (WM_STATE Iconic,
// _NET_WM_STATE_HIDDEN) no longer keeps a mapped window minimised; a new manager's frame is
// fitted again unless someone else has resized the window.
void OnManagerChange(x11::ManagerChange change) {
  for (const auto& record : platform::Windows()) {
    HWND__* window = record.get();
    x11::WindowData* data = x11::Native(window);
    if (window->destroyed || data == nullptr) {
      continue;
    }
    if (change == x11::ManagerChange::kArrived && !data->resizedByOthers) {
      data->fitPending = true;
    }
    UpdateMinimised(window);
  }
}

void OnScreenResized(const XConfigureEvent& configure) {
  g_screenWidth = configure.width;
  g_screenHeight = configure.height;
  for (const auto& record : platform::Windows()) {
    if (!record->destroyed && x11::Native(record.get()) != nullptr) {
      MeasurePlace(record.get());
    }
  }
}

void OnUnmap(HWND__* window) {
  x11::WindowData* data = x11::Native(window);
  data->unmapped = true;
  UpdateHidden(window);
  if (!ReparentingFollows(data->handle)) {
    UpdateMinimised(window);
  }
}

void OnMap(HWND__* window) {
  x11::WindowData* data = x11::Native(window);
  data->unmapped = false;
  UpdateHidden(window);
  window->invalid = true;
  UpdateMinimised(window);
  // Framed by a manager that does not say how big its frame is: measure it.
  FrameExtents extents;
  if (data->fitPending && data->reparented &&
      !x11::ManagerSupports(x11::GetAtoms().netFrameExtents) && MeasureFrame(window, &extents)) {
    FitToFrame(window, extents);
  }
}

void OnProperty(HWND__* window, const XPropertyEvent& property) {
  const x11::Atoms& atoms = x11::GetAtoms();
  x11::WindowData* data = x11::Native(window);
  if (property.atom == atoms.netFrameExtents) {
    FrameExtents extents;
    if (property.state == PropertyNewValue && ReadFrameExtents(data->handle, &extents)) {
      FitToFrame(window, extents);
    }
    return;
  }
  if (property.atom == atoms.wmState) {
    data->wmState = ReadWmState(data->handle);
  } else if (property.atom == atoms.netWmState) {
    data->netHidden = ReadNetHidden(data->handle);
  } else {
    return;
  }
  UpdateMinimised(window);
}

bool MakeNativeWindow(HWND__* window, Visual* visual, int depth) {
  auto data = std::make_unique<x11::WindowData>();
  data->askedWidth = window->clientWidth;
  data->askedHeight = window->clientHeight;
  if (g_screenWidth == 0) {
    const int screen = DefaultScreen(x11::Connection());
    g_screenWidth = DisplayWidth(x11::Connection(), screen);
    g_screenHeight = DisplayHeight(x11::Connection(), screen);
  }
  if (!GiveXWindow(window, data.get(), visual, depth)) {
    return false;
  }
  window->native = data.release();
  return true;
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// The backend's window calls.

namespace x11 {

WindowData* Native(const HWND__* window) {
  return static_cast<WindowData*>(window->native);
}

bool ProvideNativeWindow(HWND__* window, Visual* visual, int depth) {
  WindowData* data = Native(window);
  if (data == nullptr) {
    return MakeNativeWindow(window, visual, depth);
  }
  if (data->visual == visual) {
    return true;
  }
  if (window->visible) {
    return false;
  }
  const Window oldHandle = data->handle;
  const Colormap oldColormap = data->colormap;
  if (!GiveXWindow(window, data, visual, depth)) {
    return false;
  }
  ReleaseXWindow(oldHandle, oldColormap);
  return true;
}

bool RealizeWindow(HWND__* window) {
  Display* display = Connection();
  const int screen = DefaultScreen(display);
  if (Native(window) == nullptr &&
      !MakeNativeWindow(window, DefaultVisual(display, screen), DefaultDepth(display, screen))) {
    return false;
  }
  FrameExtents extents;
  if (RequestFrameExtents(window, &extents)) {
    FitToFrame(window, extents);
  }
  return true;
}

void ShowNativeWindow(HWND__* window) {
  XMapWindow(Connection(), Native(window)->handle);
  XFlush(Connection());
}

// When another client destroyed the X window, the server has freed it with all that hung on it
// and nothing more is sent about it.
void DestroyNativeWindow(HWND__* window, bool gone) {
  std::unique_ptr<WindowData> data(Native(window));
  window->native = nullptr;
  if (data == nullptr) {
    return;
  }
  if (gone) {
    ForgetResource(data->handle);
    if (data->colormap != 0) {
      XFreeColormap(Connection(), data->colormap);
    }
  } else {
    ReleaseXWindow(data->handle, data->colormap);
  }
  XFlush(Connection());
}

void TakeInEvents() {
  Display* display = Connection();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    TranslateEvent(event);
  }
  ReportErrors();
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

void TranslateEvent(XEvent& event) {
  const x11::ManagerChange change = NoteManagerEvent(event);
  if (change != ManagerChange::kNone) {
    OnManagerChange(change);
    return;
  }
  if (event.type == ConfigureNotify &&
      event.xconfigure.window == DefaultRootWindow(x11::Connection())) {
    OnScreenResized(event.xconfigure);
    return;
  }
  HWND__* window = LiveWindowFor(event.xany.window);
  if (window == nullptr) {
    return;
  }
  switch (event.type) {
    case VisibilityNotify:
      OnVisibility(window, event.xvisibility);
      break;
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
      Native(window)->reparented = event.xreparent.parent != DefaultRootWindow(x11::Connection());
      break;
    case PropertyNotify:
      OnProperty(window, event.xproperty);
      break;
    case DestroyNotify:
      // Destroyed by another client: the normal end, with nothing sent to the dead window.
      if (event.xdestroywindow.window == Native(window)->handle && !window->destroying) {
        platform::EndWindow(window, true);
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type != x11::GetAtoms().wmProtocols) {
        break;
      }
      if (static_cast<Atom>(event.xclient.data.l[0]) == x11::GetAtoms().wmDeleteWindow) {
        platform::Post(window, WM_CLOSE, 0, 0);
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
