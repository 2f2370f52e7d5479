// The X test support as a command for scripts: starts a private X server, finds a window,
// closes it the way a window manager does, resizes it, and grabs or saves its pixels.
//
//   xwin x-session [SCREEN] [--openbox] [-- XVFB_OPTION...]
//                                       starts Xvfb on a free display (SCREEN is
//                                       WIDTHxHEIGHTxDEPTH) and, when asked, openbox, prints
//                                       the display's name once they are ready, and stops
//                                       both when it is sent SIGTERM, SIGINT or SIGHUP
//   xwin wait-wm [TIMEOUT_MS]           waits until a window manager frames a fresh window
//   xwin find-pid PID [TIMEOUT_MS]      prints the viewable window whose _NET_WM_PID is PID;
//                                       gives up as soon as the process has ended
//   xwin find-name NAME [TIMEOUT_MS]    prints the viewable window named NAME
//   xwin close WINDOW                   sends WM_PROTOCOLS / WM_DELETE_WINDOW
//   xwin escape WINDOW                  sends a press and release of the Escape key
//   xwin resize WINDOW W H              asks for a new size (through the manager, if any)
//   xwin wait-size WINDOW W H [TIMEOUT_MS]  waits until the window has that size
//   xwin storm WINDOW COUNT SEED        COUNT resizes, edge sizes and random ones, unpaced
//   xwin grab WINDOW                    prints "HASH LIT WxH X0 Y0 X1 Y1": a hash of the
//                                       pixels, how many are not black, the size, and the box
//                                       around those not black (-1s when all are black)
//   xwin save WINDOW FILE.ppm           writes the window's pixels as a binary PPM
//
// Exits 0 on success, 1 when the window is gone or a wait times out, 2 on bad usage.
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x_session.h"

namespace {

void SleepMs(int ms) {
  timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

// Runs the session until asked to end; the server and the manager end with it.
int RunSession(int argc, char** argv) {
  std::string screen = xtest::kDefaultScreen;
  bool withManager = false;
  std::vector<std::string> serverOptions;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      serverOptions.assign(argv + i + 1, argv + argc);
      break;
    }
    if (std::strcmp(argv[i], "--openbox") == 0) {
      withManager = true;
    } else {
      screen = argv[i];
    }
  }
  xtest::XServer server(withManager, screen, serverOptions);
  if (!server.ok()) {
    std::fprintf(stderr, "xwin: %s\n", server.error().c_str());
    return 1;
  }
  // Blocked only now: the server and the manager must not inherit a mask that ignores SIGTERM.
  sigset_t endings;
  sigemptyset(&endings);
  sigaddset(&endings, SIGTERM);
  sigaddset(&endings, SIGINT);
  sigaddset(&endings, SIGHUP);
  sigprocmask(SIG_BLOCK, &endings, nullptr);
  std::printf("%s\n", server.name().c_str());
  std::fflush(stdout);
  int ending = 0;
  sigwait(&endings, &ending);
  return 0;
}

int PrintFound(Window window) {
  if (window == 0) {
    std::fprintf(stderr, "xwin: no such window appeared\n");
    return 1;
  }
  std::printf("%lu\n", window);
  return 0;
}

// The sizes that break naive code first: X's smallest (it forbids 0), one-pixel strips, the
// screen's size and far beyond it, then random ones.
int Storm(const xtest::Client& client, Window window, int count, unsigned seed) {
  static const int kEdges[][2] = {{1, 1},    {1, 480},     {640, 1},     {2, 2},
                                  {1, 2},    {2, 1},       {1024, 768},  {4000, 1},
                                  {1, 4000}, {4000, 4000}, {8192, 8192}, {640, 480}};
  constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];
  Display* display = client.display();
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
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Mostly unpaced so that configure events pile up between frames; now and then a pause
    // long enough for the program to draw at the new size.
    if (i % 10 == 0) {
      if (!client.Exists(window)) {
        std::fprintf(stderr, "xwin: the window went away after %d resizes\n", i);
        return 1;
      }
      SleepMs(static_cast<int>(next(30)));
    } else {
      XFlush(display);
    }
  }
  XSync(display, False);
  if (!client.Exists(window)) {
    std::fprintf(stderr, "xwin: the window went away during the storm\n");
    return 1;
  }
  std::printf("%d\n", count);
  return 0;
}

bool Capture(const xtest::Client& client, Window window, std::vector<unsigned>* pixels, int* width,
             int* height) {
  if (!client.Viewable(window)) {
    std::fprintf(stderr, "xwin: the window is gone or not viewable\n");
    return false;
  }
  *pixels = client.Capture(window, width, height);
  if (pixels->empty()) {
    std::fprintf(stderr, "xwin: cannot read the window's pixels\n");
    return false;
  }
  return true;
}

int Grab(const xtest::Client& client, Window window) {
  std::vector<unsigned> pixels;
  int width = 0;
  int height = 0;
  if (!Capture(client, window, &pixels, &width, &height)) {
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
      const unsigned pixel = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
      if (pixel != 0) {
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
  if (lit == 0) {
    left = top = right = bottom = -1;
  }
  std::printf("%016llx %ld %dx%d %d %d %d %d\n", static_cast<unsigned long long>(hash), lit, width,
              height, left, top, right, bottom);
  return 0;
}

int Save(const xtest::Client& client, Window window, const char* path) {
  std::vector<unsigned> pixels;
  int width = 0;
  int height = 0;
  if (!Capture(client, window, &pixels, &width, &height)) {
    return 1;
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "xwin: cannot write %s\n", path);
    return 1;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (unsigned pixel : pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                  static_cast<unsigned char>(pixel >> 8),
                                  static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, sizeof rgb, file);
  }
  const bool written = std::fclose(file) == 0;
  if (!written) {
    std::fprintf(stderr, "xwin: cannot write %s\n", path);
  }
  return written ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: xwin x-session [SCREEN] [--openbox] [-- XVFB_OPTION...] | wait-wm [MS] |\n"
               "            find-pid PID [MS] |\n"
               "            find-name NAME [MS] | close W | escape W | resize W WIDTH HEIGHT |\n"
               "            wait-size W WIDTH HEIGHT [MS] | storm W COUNT SEED | grab W |\n"
               "            save W FILE.ppm\n");
  return 2;
}

int Run(const xtest::Client& client, int argc, char** argv) {
  const std::string command = argv[1];
  auto number = [&](int index, long fallback) {
    return index < argc ? std::strtol(argv[index], nullptr, 0) : fallback;
  };
  auto timeout = [&](int index, long fallback) {
    return static_cast<int>(number(index, fallback));
  };
  const Window window = static_cast<Window>(number(2, 0));
  if (command == "find-pid" && argc >= 3) {
    const pid_t pid = static_cast<pid_t>(number(2, 0));
    const Window found = client.WaitForPid(pid, timeout(3, 10000));
    if (found == 0 && !xtest::ProcessRunning(pid)) {
      std::fprintf(stderr, "xwin: process %ld ended before its window appeared\n",
                   static_cast<long>(pid));
      return 1;
    }
    return PrintFound(found);
  }
  if (command == "find-name" && argc >= 3) {
    return PrintFound(client.WaitForName(argv[2], timeout(3, 10000)));
  }
  if (command == "close" && argc == 3) {
    return client.SendDeleteWindow(window) ? 0 : 1;
  }
  if (command == "escape" && argc == 3) {
    return client.SendEscape(window) ? 0 : 1;
  }
  if (command == "resize" && argc == 5) {
    return client.Resize(window, static_cast<int>(number(3, 1)), static_cast<int>(number(4, 1)))
               ? 0
               : 1;
  }
  if (command == "wait-size" && argc >= 5) {
    const int width = static_cast<int>(number(3, 0));
    const int height = static_cast<int>(number(4, 0));
    if (client.WaitForSize(window, width, height, timeout(5, 5000))) {
      return 0;
    }
    const std::pair<int, int> size = client.Size(window);
    std::fprintf(stderr, "xwin: window is %dx%d, not %dx%d\n", size.first, size.second, width,
                 height);
    return 1;
  }
  if (command == "storm" && argc == 5) {
    return Storm(client, window, static_cast<int>(number(3, 0)),
                 static_cast<unsigned>(number(4, 1)));
  }
  if (command == "grab" && argc == 3) {
    return Grab(client, window);
  }
  if (command == "save" && argc == 4) {
    return Save(client, window, argv[3]);
  }
  if (command == "wait-wm") {
    return xtest::WaitUntil([&] { return client.ManagerFramesWindows(); }, timeout(2, 10000)) ? 0
                                                                                              : 1;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  if (std::strcmp(argv[1], "x-session") == 0) {
    return RunSession(argc, argv);
  }
  Display* probe = XOpenDisplay(nullptr);
  if (probe == nullptr) {
    std::fprintf(stderr, "xwin: cannot open the display\n");
    return 1;
  }
  XCloseDisplay(probe);
  const xtest::Client client;
  return Run(client, argc, argv);
}
