// The X test support over Xlib and POSIX: see x_session.h.
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace xtest {
namespace {

// Starting Xvfb and then openbox are two separate waits, and each may use this whole span.
constexpr int kStartTimeoutMs = 10000;
// Applies to each process, so the XServer destructor can spend it twice: once on the manager, once
// on the server.
constexpr int kStopTimeoutMs = 5000;

// The steady clock never jumps when the system time is set, so deadlines built on it keep their
// length.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Called in forked children before exec: the copy made by dup2 stays open across exec. If
// /dev/null cannot be opened, fd keeps its inherited target.
void SendToDevNull(int fd) {
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, fd);
    close(null);
  }
}

// Asks politely, then insists; always reaps.
void Stop(pid_t pid) {
  // A process that was never started has pid -1, and kill(-1, ...) would signal every process this
  // user may signal.
  if (pid <= 0) {
    return;
  }
  kill(pid, SIGTERM);
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, so the
  // successful poll is also the reaping. Only the SIGKILL path needs a second waitpid.
  const bool ended =
      WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kStopTimeoutMs);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  const int64_t deadline = NowMs() + kStartTimeoutMs;
  while (NowMs() < deadline) {
    // Short slices of 100 ms bring the loop back to its deadline check even when nothing arrives.
    pollfd input = {fd, POLLIN, 0};
    if (poll(&input, 1, 100) <= 0) {
      continue;
    }
    char c;
    const ssize_t got = read(fd, &c, 1);
    // End of file means the child's end of the pipe is closed, as when Xvfb could not be executed
    // or has quit. That ends the wait at once instead of after the full timeout.
    if (got <= 0) {
      break;
    }
    if (c == '\n') {
      return number;
    }
    number += c;
  }
  // Digits without the closing newline are dropped, because they may be only part of the number: a
  // lone "9" could be the start of "99".
  return std::string();
}

// Depth first, a window before its children. An unviewable window is not passed to matches, but
// its children are still searched.
Window ViewableMatch(Display* display, Window window, const std::function<bool(Window)>& matches) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
      matches(window)) {
    return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A window that vanished during the walk counts as having no match, and the caller's loop goes
  // on with its siblings.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
    return 0;
  }
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    found = ViewableMatch(display, children[i], matches);
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

// Windows can vanish while a client walks the tree; its errors are no failure of the test,
// only remembered for the calls that report them. Errors of any other connection (the
// layer's, in the same process) go on to the handler that was there before.
struct ClientErrors {
  Display* display;
  int lastError;
};
// Xlib has one error handler for the whole process, not one per connection, so the handler looks
// up here which Client an error belongs to.
std::vector<ClientErrors> g_clients;
XErrorHandler g_otherHandler = nullptr;

// The pointer holds only until a Client is created or destroyed, since either may move the
// vector's elements.
ClientErrors* ErrorsOf(Display* display) {
  for (ClientErrors& client : g_clients) {
    if (client.display == display) {
      return &client;
    }
  }
  return nullptr;
}

int IgnoreClientErrors(Display* display, XErrorEvent* error) {
  if (ClientErrors* client = ErrorsOf(display)) {
    client->lastError = error->error_code;
    return 0;
  }
  return g_otherHandler != nullptr ? g_otherHandler(display, error) : 0;
}

// Looks only below within, so a window does not contain itself. Walking the tree also avoids
// sending a request that names a window which may be gone.
bool Contains(Display* display, Window within, Window wanted) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, within, &root, &parent, &children, &count)) {
    return false;
  }
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    found = children[i] == wanted || Contains(display, children[i], wanted);
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

bool IsFramed(const Client& client, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(client.display(), window, &root, &parent, &children, &count);
  if (children != nullptr) {
    XFree(children);
  }
  // A window no manager has touched sits directly under the root. If the query failed, parent is
  // still 0 and the window counts as unframed.
  return parent != 0 && parent != client.root();
}

// Maps a small window and gives the window manager a moment to reparent it into a frame.
bool FramesAProbe(const Client& client) {
  constexpr int kProbeTimeoutMs = 500;
  const Window probe = XCreateSimpleWindow(client.display(), client.root(), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(client.display(), probe);
  XSync(client.display(), False);
  // Each unsuccessful probe takes this whole timeout, so a caller that polls with it can overrun
  // its own deadline by about half a second.
  const bool framed = WaitUntil([&] { return IsFramed(client, probe); }, kProbeTimeoutMs);
  XDestroyWindow(client.display(), probe);
  XSync(client.display(), False);
  return framed;
}

}  // namespace

bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return false;
  }
  // "PID (NAME) STATE ...": the name may hold spaces and parentheses, the state follows the
  // last ')'. A zombie has ended and only waits to be reaped.
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) {
    return false;
  }
  // For "42 (a) b) S" the last ')' is at index 8, so the state is the 'S' at index 10.
  const char state = line[nameEnd + 2];
  return state != 'Z' && state != 'X';
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    // Tested before the clock, so the condition runs at least once even with a timeout of 0, and
    // once more after the last sleep. A slow condition is not interrupted.
    if (condition()) {
      return true;
    }
    if (NowMs() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ---------------------------------------------------------------------------------------------

XServer::XServer(bool withWindowManager, const std::string& screen,
                 const std::vector<std::string>& serverOptions) {
  StartServer(screen, serverOptions);
  // openbox finds its display through the DISPLAY that StartServer sets, so it can only follow a
  // successful start.
  if (ok() && withWindowManager) {
    StartWindowManager();
  }
}

XServer::~XServer() {
  // The manager goes first, while the server it is connected to still runs.
  Stop(manager_);
  if (server_ > 0) {
    Stop(server_);
  }
}

void XServer::StartServer(const std::string& screen,
                          const std::vector<std::string>& serverOptions) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  server_ = fork();
  if (server_ == 0) {
    close(fds[0]);
    SendToDevNull(STDIN_FILENO);
    SendToDevNull(STDOUT_FILENO);
    SendToDevNull(STDERR_FILENO);
    const std::string fd = std::to_string(fds[1]);
    // -displayfd lets Xvfb pick a free display and report it through the pipe. -noreset keeps the
    // server from resetting when its last client disconnects, as short-lived clients here do.
    std::vector<const char*> arguments = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                                          screen.c_str(), "-nolisten",  "tcp",      "-noreset"};
    for (const std::string& option : serverOptions) {
      arguments.push_back(option.c_str());
    }
    arguments.push_back(nullptr);
    execvp("Xvfb", const_cast<char* const*>(arguments.data()));
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent held this end open, ReadDisplayNumber would never see end of file from a dead
  // Xvfb.
  close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (server_ < 0 || number.empty()) {
    error_ = "Xvfb did not start (is it installed?)";
    return;
  }
  name_ = ":" + number;
  // This changes the test process's own environment, so later Clients and forked children reach
  // this server.
  setenv("DISPLAY", name_.c_str(), 1);
  // What runs on this server is an X11 client, even inside a Wayland session.
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("WAYLAND_SOCKET");
}

void XServer::StartWindowManager() {
  manager_ = fork();
  if (manager_ == 0) {
    SendToDevNull(STDIN_FILENO);
    SendToDevNull(STDOUT_FILENO);
    SendToDevNull(STDERR_FILENO);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  Client client;
  // A failed fork or exec of openbox also ends up here, as a timeout. The error makes ok() false,
  // but the server keeps running until the destructor stops it.
  if (!WaitUntil([&] { return client.ManagerIsReady(); }, kStartTimeoutMs)) {
    error_ = "openbox did not take over the screen (is it installed?)";
  }
}

void XServer::Kill() {
  if (server_ > 0) {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    // Once reaped, the pid may be reused by another process; -1 keeps a second Kill and the
    // destructor away from it.
    server_ = -1;
  }
}

// ---------------------------------------------------------------------------------------------

Client::Client() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) {
    std::fprintf(stderr, "test client: cannot open display\n");
    std::abort();
  }
  g_clients.push_back({display_, Success});
  const XErrorHandler previous = XSetErrorHandler(IgnoreClientErrors);
  // From the second Client on, the previous handler is usually this same one. Storing it would
  // make IgnoreClientErrors call itself without end on another connection's error.
  if (previous != IgnoreClientErrors) {
    g_otherHandler = previous;
  }
}

Client::~Client() {
  // Closing can still deliver errors of outstanding requests, so the entry must outlive the
  // connection.
  XCloseDisplay(display_);
  g_clients.erase(
      std::find_if(g_clients.begin(), g_clients.end(),
                   [this](const ClientErrors& client) { return client.display == display_; }));
}

Window Client::FindByName(const std::string& name) const {
  return ViewableMatch(display_, root(), [&](Window window) {
    return TextProperty(window, "_NET_WM_NAME") == name || TextProperty(window, "WM_NAME") == name;
  });
}

Window Client::FindByPid(pid_t pid) const {
  return ViewableMatch(display_, root(), [&](Window window) {
    const std::vector<long> value = LongProperty(window, "_NET_WM_PID");
    return value.size() == 1 && value[0] == pid;
  });
}

Window Client::WaitForName(const std::string& name, int timeoutMs) const {
  Window found = 0;
  WaitUntil([&] { return (found = FindByName(name)) != 0; }, timeoutMs);
  return found;
}

Window Client::WaitForPid(pid_t pid, int timeoutMs) const {
  Window found = 0;
  // The search comes before the process check, so a window found in the same round wins. Once the
  // process has ended, the wait stops with 0.
  WaitUntil([&] { return (found = FindByPid(pid)) != 0 || !ProcessRunning(pid); }, timeoutMs);
  return found;
}

std::string Client::TextProperty(Window window, const char* property) const {
  XTextProperty text = {};
  if (!XGetTextProperty(display_, window, &text, atom(property)) || text.value == nullptr) {
    return std::string();
  }
  std::string value(reinterpret_cast<char*>(text.value), text.nitems);
  XFree(text.value);
  return value;
}

std::vector<long> Client::LongProperty(Window window, const char* property) const {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  // The length is counted in 32-bit units, so at most 1024 items are read. An absent property
  // still gives Success, but with format 0, and the result stays empty.
  if (XGetWindowProperty(display_, window, atom(property), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &remaining, &data) == Success &&
      format == 32) {
    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, whatever their
    // size on the wire.
    const long* items = reinterpret_cast<long*>(data);
    values.assign(items, items + count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return values;
}

bool Client::Exists(Window window) const {
  return Contains(display_, root(), window);
}

bool Client::Viewable(Window window) const {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::pair<int, int> Client::Size(Window window) const {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) {
    return {0, 0};
  }
  return {attributes.width, attributes.height};
}

bool Client::WaitForSize(Window window, int width, int height, int timeoutMs) const {
  // A vanished window has size {0, 0}, so waiting for a real size then lasts the full timeout.
  return WaitUntil([&] { return Size(window) == std::make_pair(width, height); }, timeoutMs);
}

bool Client::Succeeded() const {
  // Requests are buffered and errors arrive later; the round trip ensures that those of all
  // earlier requests have been recorded before lastError is read.
  XSync(display_, False);
  ClientErrors* errors = ErrorsOf(display_);
  const bool succeeded = errors->lastError == Success;
  errors->lastError = Success;
  return succeeded;
}

bool Client::SendDeleteWindow(Window window) const {
  // Discards errors left by earlier calls, which would otherwise be blamed on this request.
  Succeeded();
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty mask the event goes to the client that created the window. Success means it was
  // sent, not that the program closed the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  return Succeeded();
}

bool Client::SendEscape(Window window) const {
  Succeeded();
  XEvent event = {};
  event.xkey.display = display_;
  event.xkey.window = window;
  event.xkey.root = root();
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display_, XK_Escape);
  // The type is shared by all members of the XEvent union, so changing it alone turns the same
  // event into the release.
  event.type = KeyPress;
  XSendEvent(display_, window, True, KeyPressMask, &event);
  event.type = KeyRelease;
  XSendEvent(display_, window, True, KeyReleaseMask, &event);
  return Succeeded();
}

bool Client::Resize(Window window, int width, int height) const {
  Succeeded();
  // A window manager may intercept this and choose another size, so true means only that the
  // request raised no error; WaitForSize checks the outcome.
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  return Succeeded();
}

std::vector<unsigned> Client::Capture(Window window, int* width, int* height) const {
  const std::pair<int, int> size = Size(window);
  *width = size.first;
  *height = size.second;
  std::vector<unsigned> pixels;
  if (*width <= 0 || *height <= 0) {
    return pixels;
  }
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(*width),
                            static_cast<unsigned>(*height), AllPlanes, ZPixmap);
  // The window may have gone or shrunk since Size was asked, and then the server refuses the read.
  if (image == nullptr) {
    return pixels;
  }
  pixels.reserve(static_cast<size_t>(*width) * static_cast<size_t>(*height));
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      // Keeps the 24 colour bits and drops any padding above them: 0xFF102030 becomes 0x102030.
      pixels.push_back(static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  return pixels;
}

// Owning WM_S0 comes early in openbox's start, and a window mapped soon after can still be
// missed; it is ready once it has put a frame around a fresh probe window.
bool Client::ManagerIsReady() const {
  // No probe window is created until WM_S0 has an owner.
  return XGetSelectionOwner(display_, atom("WM_S0")) != None && FramesAProbe(*this);
}

bool Client::ManagerFramesWindows() const {
  return FramesAProbe(*this);
}

// ---------------------------------------------------------------------------------------------

Child::Child(const std::string& path, const std::string& directory, bool keepDisplay) {
  stderrPath_ = directory + "/stderr.txt";
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(directory.c_str()) != 0) {
      // 126 tells a failed chdir from the 127 of a failed exec in the status Wait returns.
      _exit(126);
    }
    if (!keepDisplay) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("WAYLAND_SOCKET");
    }
    SendToDevNull(STDIN_FILENO);
    SendToDevNull(STDOUT_FILENO);
    RedirectStderr();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

Child::Child(const std::function<int()>& body) {
  // A writable array, because mkstemp replaces the X's in place with the name it chose.
  char path[] = "/tmp/x11-test-stderr-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) {
    close(fd);
  }
  stderrPath_ = path;
  // Output still buffered at the fork would be copied into the child and written twice.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    RedirectStderr();
    const int result = body();
    std::fflush(nullptr);
    // Only the low 8 bits reach the parent, so a result of 256 reads as 0.
    _exit(result);
  }
}

Child::~Child() {
  // After Wait has reaped the child its pid may belong to another process, so it must not be
  // signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The prefix marks the temporary file of the function constructor; stderr.txt stays in the
  // caller's directory.
  if (stderrPath_.rfind("/tmp/x11-test-stderr-", 0) == 0) {
    unlink(stderrPath_.c_str());
  }
}

void Child::RedirectStderr() {
  const int fd = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
}

std::optional<int> Child::Wait(int timeoutMs) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  int status = 0;
  // The status can be collected once: a later Wait finds no child and returns nothing after its
  // timeout.
  const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
  if (!ended) {
    return std::nullopt;
  }
  reaped_ = true;
  return status;
}

std::string Child::Stderr() const {
  std::ifstream file(stderrPath_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------------------------------------

StderrCapture::StderrCapture() {
  char path[] = "/tmp/x11-test-capture-XXXXXX";
  const int fd = mkstemp(path);
  path_ = path;
  // Text buffered before the capture belongs to the old target, so it is flushed before the
  // switch.
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

StderrCapture::~StderrCapture() {
  Finish();
}

std::string StderrCapture::Finish() {
  // The destructor calls this too; after an explicit Finish it must not restore or close saved_
  // again.
  if (finished_) {
    return std::string();
  }
  finished_ = true;
  // Must come before dup2, or captured text still in the buffer would go to the restored stderr.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::ifstream file(path_);
  std::stringstream text;
  text << file.rdbuf();
  unlink(path_.c_str());
  return text.str();
}

}  // namespace xtest
