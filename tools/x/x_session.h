// The X test support, for tests and, through the xwin tool, for scripts: a private Xvfb
// (optionally with openbox managing it), a client connection of our own that finds, inspects,
// drives and captures windows the way a window manager or another program would, child
// processes, and standard-error capture.
// Tests include Xlib through this header, after gtest: Xlib's None and Bool macros would
// otherwise break gtest's own names.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

// Polls the condition every few milliseconds until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Whether the process runs: false once it has ended, even before it is reaped.
bool ProcessRunning(pid_t pid);

// The screen an XServer has unless asked for another.
constexpr char kDefaultScreen[] = "1280x1024x24";

// An Xvfb on a free display, one screen of WIDTHxHEIGHTxDEPTH, with DISPLAY pointing at it for
// as long as it lives; serverOptions go to Xvfb as they are ("-extension", "GLX"). With a
// window manager, openbox runs on it and manages the screen before the constructor returns.
// Both are stopped with the object.
class XServer {
 public:
  explicit XServer(bool withWindowManager = false, const std::string& screen = kDefaultScreen,
                   const std::vector<std::string>& serverOptions = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when the server could not be started; error() then says why.
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

  // Ends the server at once, as a crash would (SIGKILL), and reaps it.
  void Kill();

 private:
  void StartServer(const std::string& screen, const std::vector<std::string>& serverOptions);
  void StartWindowManager();

  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string name_;
  std::string error_;
};

// A client connection of its own, closed with the object. Errors on it (a window that went
// away between two requests) are no failure; the calls that care say so in their result.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // The first viewable window, searched through the whole tree, named name (in _NET_WM_NAME
  // or WM_NAME).
  Window FindByName(const std::string& name) const;
  // The first viewable window whose _NET_WM_PID is pid.
  Window FindByPid(pid_t pid) const;
  // Wait for such a window; 0 when none shows up in time, or, waiting for a process's
  // window, as soon as the process has ended.
  Window WaitForName(const std::string& name, int timeoutMs = 10000) const;
  Window WaitForPid(pid_t pid, int timeoutMs = 10000) const;

  std::string TextProperty(Window window, const char* property) const;
  // A property of 32-bit items (CARDINAL, ATOM, WINDOW); empty when absent.
  std::vector<long> LongProperty(Window window, const char* property) const;
  bool Exists(Window window) const;
  bool Viewable(Window window) const;
  // The window's client size; {0, 0} for a window that does not exist.
  std::pair<int, int> Size(Window window) const;
  // Waits until the window has that size; false when it does not in time or is gone.
  bool WaitForSize(Window window, int width, int height, int timeoutMs) const;

  // These three return false when the window is gone.
  // What a window manager sends when the user clicks the close box.
  bool SendDeleteWindow(Window window) const;
  // A press and a release of the Escape key.
  bool SendEscape(Window window) const;
  // Asks for a new size (through the window manager, if one runs).
  bool Resize(Window window, int width, int height) const;

  // The window's pixels as 0xRRGGBB, row by row (24-bit TrueColor screens); empty when it
  // cannot be read (gone, or not viewable).
  std::vector<unsigned> Capture(Window window, int* width, int* height) const;

  // A window manager owns the screen (WM_S0) and has put a frame around a fresh window.
  bool ManagerIsReady() const;
  // Some window manager, with or without WM_S0 (twm has none), frames a fresh window.
  bool ManagerFramesWindows() const;

 private:
  // Syncs with the server; false when a request since the last check failed.
  bool Succeeded() const;

  Display* display_;
};

// A child process running a program, its standard error sent to a file.
class Child {
 public:
  // Runs path in directory; keepDisplay false starts it with neither DISPLAY nor a Wayland
  // compositor (WAYLAND_DISPLAY, WAYLAND_SOCKET) to reach.
  Child(const std::string& path, const std::string& directory, bool keepDisplay);
  // Runs body in a forked child and ends the child with _exit(body()).
  explicit Child(const std::function<int()>& body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The raw wait status once the child has ended, or nothing if it is still running then.
  std::optional<int> Wait(int timeoutMs);
  std::string Stderr() const;

 private:
  void RedirectStderr();

  pid_t pid_ = -1;
  std::string stderrPath_;
  bool reaped_ = false;
};

// Catches what the test process itself writes to standard error.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string Finish();

 private:
  int saved_ = -1;
  std::string path_;
  bool finished_ = false;
};

}  // namespace xtest
