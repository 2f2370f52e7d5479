// The display connection over Xlib: opening it once, interning the atoms, the handlers for
// protocol errors and for losing the server, the error trap, waiting on the connection, and
// the one answer to "is a window manager running".
#include "platform/x11_display.h"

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
#include <vector>

namespace {

Display* g_display = nullptr;
x11::Atoms g_atoms;

bool g_trapping = false;
int g_trappedError = Success;

struct ReportedError {
  int code;
  int request;
  int minor;
};
std::vector<ReportedError> g_reportedErrors;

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
    char request[160];
    DescribeRequest(display, *error, request, sizeof request);
    x11::Report("X11", "%s (%s)", text, request);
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

// The window a WINDOW property names, 0 when there is none.
Window ReadWindowProperty(Window handle, Atom property) {
  unsigned char* data = nullptr;
  Window named = 0;
  if (x11::ReadProperty(handle, property, XA_WINDOW, &data) == 1) {
    named = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return named;
}

}  // namespace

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

int64_t NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

bool ManagerIsRunning() {
  const Window check =
      ReadWindowProperty(DefaultRootWindow(g_display), g_atoms.netSupportingWmCheck);
  if (check == 0) {
    return false;
  }
  // A manager that went away leaves its check window's id behind, which may be gone or reused.
  TrapErrors();
  const Window self = ReadWindowProperty(check, g_atoms.netSupportingWmCheck);
  return UntrapErrors() == Success && self == check;
}

bool ManagerSupports(Atom feature) {
  if (!ManagerIsRunning()) {
    return false;
  }
  unsigned char* data = nullptr;
  const unsigned long count =
      ReadProperty(DefaultRootWindow(g_display), g_atoms.netSupported, XA_ATOM, &data);
  const unsigned long* atoms = reinterpret_cast<unsigned long*>(data);
  const bool supported = std::find(atoms, atoms + count, feature) != atoms + count;
  if (data != nullptr) {
    XFree(data);
  }
  return supported;
}

}  // namespace x11
