// A small X client for the scripts that drive the program's window: finds a window, closes it
// the way a window manager does, resizes it, and grabs its pixels.
//
//   xwin find-pid PID [TIMEOUT_MS]      prints the viewable window whose _NET_WM_PID is PID
//   xwin find-name NAME [TIMEOUT_MS]    prints the viewable window whose WM_NAME is NAME
//   xwin close WINDOW                   sends WM_PROTOCOLS / WM_DELETE_WINDOW
//   xwin escape WINDOW                  sends a press and release of the Escape key
//   xwin resize WINDOW W H              asks for a new size (through the manager, if any)
//   xwin wait-size WINDOW W H [TIMEOUT_MS]  waits until the window has that size
//   xwin storm WINDOW COUNT SEED        COUNT resizes, edge sizes and random ones, unpaced
//   xwin grab WINDOW                    prints "HASH LIT WxH X0 Y0 X1 Y1": a hash of the
//                                       pixels, how many are not black, the size, and the box
//                                       around those not black (-1s when all are black)
//   xwin wait-wm [TIMEOUT_MS]           waits until a window manager owns the screen
//
// Exits 0 on success, 1 when the window is gone or a wait times out, 2 on bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

int g_lastError = Success;

// A window that goes away between two requests is an answer, not a crash.
int RememberError(Display*, XErrorEvent* error) {
  g_lastError = error->error_code;
  return 0;
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  g_lastError = Success;
  return XGetWindowAttributes(display, window, &attributes) != 0 && g_lastError == Success &&
         attributes.map_state == IsViewable;
}

long PidOf(Display* display, Window window) {
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &remaining, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1) {
    pid = reinterpret_cast<long*>(data)[0];
  }
  if (data != nullptr) {
    XFree(data);
  }
  return pid;
}

bool NameIs(Display* display, Window window, const char* name) {
  char* windowName = nullptr;
  const bool same = XFetchName(display, window, &windowName) != 0 && windowName != nullptr &&
                    std::strcmp(windowName, name) == 0;
  if (windowName != nullptr) {
    XFree(windowName);
  }
  return same;
}

// Depth first: under a window manager the client window sits inside its frame.
Window FindIn(Display* display, Window parent, const std::function<bool(Window)>& matches) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  g_lastError = Success;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0 || g_lastError != Success) {
    return 0;
  }
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (matches(children[i]) && Viewable(display, children[i])) {
      found = children[i];
    } else {
      found = FindIn(display, children[i], matches);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

Window WaitForWindow(Display* display, int timeoutMs, const std::function<bool(Window)>& matches) {
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    const Window found = FindIn(display, DefaultRootWindow(display), matches);
    if (found != 0 || NowMs() >= deadline) {
      return found;
    }
    SleepMs(20);
  }
}

int PrintFound(Window window) {
  if (window == 0) {
    std::fprintf(stderr, "xwin: no such window appeared\n");
    return 1;
  }
  std::printf("%lu\n", window);
  return 0;
}

bool SendClientMessage(Display* display, Window window, Atom type, long value) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = value;
  event.xclient.data.l[1] = CurrentTime;
  g_lastError = Success;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return g_lastError == Success;
}

bool SendEscape(Display* display, Window window) {
  XEvent event = {};
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display, XK_Escape);
  g_lastError = Success;
  event.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, &event);
  event.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, &event);
  XSync(display, False);
  return g_lastError == Success;
}

bool SizeOf(Display* display, Window window, int* width, int* height) {
  XWindowAttributes attributes;
  g_lastError = Success;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || g_lastError != Success) {
    return false;
  }
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool WaitForSize(Display* display, Window window, int width, int height, int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    int w = 0;
    int h = 0;
    if (!SizeOf(display, window, &w, &h)) {
      return false;
    }
    if (w == width && h == height) {
      return true;
    }
    if (NowMs() >= deadline) {
      std::fprintf(stderr, "xwin: window is %dx%d, not %dx%d\n", w, h, width, height);
      return false;
    }
    SleepMs(10);
  }
}

// The sizes that break naive code first: X's smallest (it forbids 0), one-pixel strips, the
// screen's size and far beyond it, then random ones.
int Storm(Display* display, Window window, int count, unsigned seed) {
  static const int kEdges[][2] = {{1, 1},    {1, 480},     {640, 1},     {2, 2},
                                  {1, 2},    {2, 1},       {1024, 768},  {4000, 1},
                                  {1, 4000}, {4000, 4000}, {8192, 8192}, {640, 480}};
  constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];
  uint32_t state = seed != 0 ? seed : 1;
  auto next = [&state](uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % bound;
  };
  for (int i = 0; i < count; ++i) {
    int width;
    int height;
    if (i % 3 == 0) {
      width = kEdges[(i / 3) % kEdgeCount][0];
      height = kEdges[(i / 3) % kEdgeCount][1];
    } else {
      width = 1 + static_cast<int>(next(1200));
      height = 1 + static_cast<int>(next(900));
    }
    g_lastError = Success;
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Mostly unpaced so that configure events pile up between frames; now and then a pause
    // long enough for the program to draw at the new size.
    if (i % 10 == 0) {
      XSync(display, False);
      SleepMs(static_cast<int>(next(30)));
    } else {
      XFlush(display);
    }
    if (g_lastError == BadWindow) {
      std::fprintf(stderr, "xwin: the window went away after %d resizes\n", i);
      return 1;
    }
  }
  XSync(display, False);
  std::printf("%d\n", count);
  return 0;
}

int Grab(Display* display, Window window) {
  int width = 0;
  int height = 0;
  if (!SizeOf(display, window, &width, &height) || !Viewable(display, window)) {
    std::fprintf(stderr, "xwin: the window is gone or not viewable\n");
    return 1;
  }
  g_lastError = Success;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  XSync(display, False);
  if (image == nullptr || g_lastError != Success) {
    std::fprintf(stderr, "xwin: cannot read the window's pixels\n");
    return 1;
  }
  // FNV-1a over the pixel values, and a count of those that are not black.
  uint64_t hash = 1469598103934665603ull;
  long lit = 0;
  int left = width;
  int top = height;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      if ((pixel & 0xffffff) != 0) {
        ++lit;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
      for (int byte = 0; byte < 4; ++byte) {
        hash = (hash ^ ((pixel >> (8 * byte)) & 0xff)) * 1099511628211ull;
      }
    }
  }
  XDestroyImage(image);
  if (lit == 0) {
    left = top = right = bottom = -1;
  }
  std::printf("%016llx %ld %dx%d %d %d %d %d\n", static_cast<unsigned long long>(hash), lit, width,
              height, left, top, right, bottom);
  return 0;
}

bool ManagerRunning(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const bool present =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &remaining, &data) == Success &&
      type == XA_WINDOW && count == 1;
  if (data != nullptr) {
    XFree(data);
  }
  return present;
}

int Usage() {
  std::fprintf(stderr,
               "usage: xwin find-pid PID [MS] | find-name NAME [MS] | close W | escape W |\n"
               "            resize W WIDTH HEIGHT | wait-size W WIDTH HEIGHT [MS] |\n"
               "            storm W COUNT SEED | grab W | wait-wm [MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xwin: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(RememberError);
  const std::string command = argv[1];
  auto number = [&](int index, long fallback) {
    return index < argc ? std::strtol(argv[index], nullptr, 0) : fallback;
  };
  const Window window = static_cast<Window>(number(2, 0));
  int status = 2;
  if (command == "find-pid" && argc >= 3) {
    const long pid = number(2, 0);
    status = PrintFound(WaitForWindow(display, static_cast<int>(number(3, 10000)),
                                      [&](Window w) { return PidOf(display, w) == pid; }));
  } else if (command == "find-name" && argc >= 3) {
    const char* name = argv[2];
    status = PrintFound(WaitForWindow(display, static_cast<int>(number(3, 10000)),
                                      [&](Window w) { return NameIs(display, w, name); }));
  } else if (command == "close" && argc == 3) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    status = SendClientMessage(display, window, protocols, static_cast<long>(deleteWindow)) ? 0 : 1;
  } else if (command == "escape" && argc == 3) {
    status = SendEscape(display, window) ? 0 : 1;
  } else if (command == "resize" && argc == 5) {
    g_lastError = Success;
    XResizeWindow(display, window, static_cast<unsigned>(number(3, 1)),
                  static_cast<unsigned>(number(4, 1)));
    XSync(display, False);
    status = g_lastError == Success ? 0 : 1;
  } else if (command == "wait-size" && argc >= 5) {
    status = WaitForSize(display, window, static_cast<int>(number(3, 0)),
                         static_cast<int>(number(4, 0)), static_cast<int>(number(5, 5000)))
                 ? 0
                 : 1;
  } else if (command == "storm" && argc == 5) {
    status =
        Storm(display, window, static_cast<int>(number(3, 0)), static_cast<unsigned>(number(4, 1)));
  } else if (command == "grab" && argc == 3) {
    status = Grab(display, window);
  } else if (command == "wait-wm") {
    const int64_t deadline = NowMs() + number(2, 10000);
    while (!ManagerRunning(display) && NowMs() < deadline) {
      SleepMs(20);
    }
    status = ManagerRunning(display) ? 0 : 1;
  } else {
    status = Usage();
  }
  XCloseDisplay(display);
  return status;
}
