// The display connection over Xlib: opening it once, interning the atoms, the handlers for
// protocol errors and for losing the server, the error trap, waiting on the connection, and
// the one answer to "is a window manager running".
#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/common/clock.h"
#include "platform/common/report.h"

namespace {

Display* g_display = nullptr;
x11::Atoms g_atoms;

// The first error the innermost trap caught; the traps around it keep theirs here.
int g_trappedError = Success;
std::vector<int> g_outerTraps;

struct ReportedError {
  int code;
  int request;
  int minor;
};
std::vector<ReportedError> g_reportedErrors;
std::vector<XErrorEvent> g_pendingErrors;
// Resources of windows that another client destroyed: errors about them are no news.
std::vector<XID> g_forgotten;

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

// The request that failed, by the name Xlib's error database gives a core request
// (X_GetProperty). An extension's requests are listed there under the extension's name, which
// only a round trip could learn, and a handler must not make one: those keep their major and
// minor codes.
void DescribeRequest(Display* display, const XErrorEvent& error, char* text, int size) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", error.request_code);
  char name[128] = "";
  XGetErrorDatabaseText(display, "XRequest", number, "", name, sizeof name);
  if (name[0] != '\0') {
    std::snprintf(text, static_cast<size_t>(size), "%s", name);
  } else {
    std::snprintf(text, static_cast<size_t>(size), "request %d.%d", error.request_code,
                  error.minor_code);
  }
}

// Xlib's default handler exits on any protocol error; ours catches errors while a trap is
// set and otherwise keeps them for ReportErrors. The handler is the process's own: errors of
// other connections (a test's, a library's) are theirs, and left alone.
int OnXError(Display* display, XErrorEvent* error) {
  if (display != g_display) {
    return 0;
  }
  if (!g_outerTraps.empty()) {
    if (g_trappedError == Success) {
      g_trappedError = error->error_code;
    }
    return 0;
  }
  g_pendingErrors.push_back(*error);
  return 0;
}

bool IsForgotten(XID resource) {
  return std::find(g_forgotten.begin(), g_forgotten.end(), resource) != g_forgotten.end();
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
                {"_NET_REQUEST_FRAME_EXTENTS", &x11::Atoms::netRequestFrameExtents},
                {"WM_STATE", &x11::Atoms::wmState},
                {"_NET_WM_STATE", &x11::Atoms::netWmState},
                {"_NET_WM_STATE_HIDDEN", &x11::Atoms::netWmStateHidden},
                {"_NET_WM_STATE_MODAL", &x11::Atoms::netWmStateModal},
                {"MANAGER", &x11::Atoms::manager}};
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
  const int screen = DefaultScreen(display);
  char name[32];
  std::snprintf(name, sizeof name, "WM_S%d", screen);
  g_atoms.wmScreenSelection = XInternAtom(display, name, False);
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", screen);
  g_atoms.cmScreenSelection = XInternAtom(display, name, False);
}

// The window a WINDOW property names, 0 when there is none.
Window ReadWindowProperty(Window handle, Atom property) {
  const std::vector<unsigned long> values = x11::ReadProperty(handle, property, XA_WINDOW);
  return values.size() == 1 ? static_cast<Window>(values[0]) : 0;
}

// The running EWMH manager's check window, 0 when none runs.
Window CheckWindow() {
  const Window check =
      ReadWindowProperty(DefaultRootWindow(g_display), g_atoms.netSupportingWmCheck);
  if (check == 0) {
    return 0;
  }
  // A manager that went away leaves its check window's id behind, which may be gone or reused.
  x11::TrapErrors();
  const Window self = ReadWindowProperty(check, g_atoms.netSupportingWmCheck);
  return x11::UntrapErrors() == Success && self == check ? check : 0;
}

// The windows that stand for the running manager, watched for their destruction.
struct ManagerWindows {
  Window selectionOwner = 0;
  Window check = 0;
  bool Present() const { return selectionOwner != 0 || check != 0; }
  bool operator==(const ManagerWindows& other) const {
    return selectionOwner == other.selectionOwner && check == other.check;
  }
};
ManagerWindows g_manager;

// Reads who stands for the manager now and watches those windows. A window that goes before it
// is watched makes the reading start again.
ManagerWindows ReadManagerWindows() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    ManagerWindows found;
    found.selectionOwner = XGetSelectionOwner(g_display, g_atoms.wmScreenSelection);
    found.check = CheckWindow();
    x11::TrapErrors();
    for (Window watched : {found.selectionOwner, found.check}) {
      if (watched != 0) {
        XSelectInput(g_display, watched, StructureNotifyMask);
      }
    }
    if (x11::UntrapErrors() == Success) {
      return found;
    }
  }
  return ManagerWindows{};
}

// The manager's announcements come to the root: its MANAGER message and its check property.
void WatchManager() {
  XSelectInput(g_display, DefaultRootWindow(g_display), StructureNotifyMask | PropertyChangeMask);
  g_manager = ReadManagerWindows();
}

bool IsManagerEvent(const XEvent& event) {
  const Window root = DefaultRootWindow(g_display);
  switch (event.type) {
    case DestroyNotify:
      return event.xdestroywindow.window != 0 &&
             (event.xdestroywindow.window == g_manager.selectionOwner ||
              event.xdestroywindow.window == g_manager.check);
    case ClientMessage:
      return event.xclient.window == root && event.xclient.message_type == g_atoms.manager &&
             static_cast<Atom>(event.xclient.data.l[1]) == g_atoms.wmScreenSelection;
    case PropertyNotify:
      return event.xproperty.window == root && event.xproperty.atom == g_atoms.netSupportingWmCheck;
    default:
      return false;
  }
}

}  // namespace

namespace x11 {

Display* Connect() {
  static bool tried = false;
  if (g_display != nullptr || tried) {
    return g_display;
  }
  tried = true;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnConnectionLost);
  IgnoreBrokenPipes();
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
      platform::Report("X11", "DISPLAY is not set");
    } else {
      platform::Report("X11", "cannot open display \"%s\"", name);
    }
    return nullptr;
  }
  InternAtoms(g_display);
  WatchManager();
  return g_display;
}

Display* Connection() {
  return g_display;
}

const Atoms& GetAtoms() {
  return g_atoms;
}

void TrapErrors() {
  XSync(g_display, False);
  g_outerTraps.push_back(g_trappedError);
  g_trappedError = Success;
}

int UntrapErrors() {
  XSync(g_display, False);
  const int caught = g_trappedError;
  g_trappedError = g_outerTraps.back();
  g_outerTraps.pop_back();
  return caught;
}

void ReportErrors() {
  std::vector<XErrorEvent> pending;
  pending.swap(g_pendingErrors);
  for (const XErrorEvent& error : pending) {
    if (IsForgotten(error.resourceid) || AlreadyReported(error)) {
      continue;
    }
    char text[256];
    XGetErrorText(g_display, error.error_code, text, sizeof text);
    char request[160];
    DescribeRequest(g_display, error, request, sizeof request);
    platform::Report("X11", "%s (%s)", text, request);
  }
}

void ForgetResource(XID resource) {
  if (resource != 0 && !IsForgotten(resource)) {
    g_forgotten.push_back(resource);
  }
}

bool WaitForEvents(Display* display, int timeoutMs) {
  pollfd connection = {ConnectionNumber(display), POLLIN, 0};
  const int64_t deadline = platform::NowMilliseconds() + timeoutMs;
  for (;;) {
    const int64_t left = std::max<int64_t>(0, deadline - platform::NowMilliseconds());
    const int result = poll(&connection, 1, static_cast<int>(left));
    if (result >= 0 || errno != EINTR) {
      return result > 0;
    }
  }
}

std::vector<unsigned long> ReadProperty(Window handle, Atom property, Atom type) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(g_display, handle, property, 0, LONG_MAX, False, type, &actualType,
                         &actualFormat, &count, &remaining, &data) == Success &&
      actualType == type && actualFormat == 32) {
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return values;
}

bool ManagerIsRunning() {
  return CheckWindow() != 0;
}

bool ManagerSupports(Atom feature) {
  if (!ManagerIsRunning()) {
    return false;
  }
  const std::vector<unsigned long> atoms =
      ReadProperty(DefaultRootWindow(g_display), g_atoms.netSupported, XA_ATOM);
  return std::find(atoms.begin(), atoms.end(), feature) != atoms.end();
}

bool ManagerPresent() {
  return g_manager.Present();
}

ManagerChange NoteManagerEvent(const XEvent& event) {
  if (!IsManagerEvent(event)) {
    return ManagerChange::kNone;
  }
  const ManagerWindows before = g_manager;
  g_manager = ReadManagerWindows();
  if (!g_manager.Present()) {
    return before.Present() ? ManagerChange::kGone : ManagerChange::kNone;
  }
  return g_manager == before ? ManagerChange::kNone : ManagerChange::kArrived;
}

bool CompositorRunning() {
  return XGetSelectionOwner(g_display, g_atoms.cmScreenSelection) != 0;
}

}  // namespace x11
