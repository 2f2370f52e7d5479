// Windows and messages on a real X server without a window manager: what a window is sent
// while it is made, the order in which the queue yields messages, and how X events (expose,
// resize, close, ping) become messages or answers. Where a window manager's doing matters
// (iconic states, frames, reparenting, synthetic events) the test's own client does it.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "layer_fixture.h"
#include "platform/x11/x11_display.h"

namespace {

using layer_test::CreateRecordedWindow;
using layer_test::Log;
using layer_test::LoggedMessages;

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

// Makes sure every request of the layer has reached the server and every event the server
// sent back in answer is waiting in the layer's queue.
void SyncLayer() {
  XSync(x11::Connection(), False);
}

std::vector<UINT> Without(std::vector<UINT> messages, UINT dropped) {
  messages.erase(std::remove(messages.begin(), messages.end(), dropped), messages.end());
  return messages;
}

class WindowTest : public layer_test::LayerTest {
 protected:
  // Creates and shows a window, and waits until the server shows it too.
  HWND ShowNew(const char* title, Window* handle) {
    HWND hwnd = CreateRecordedWindow(title);
    EXPECT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    SyncLayer();
    *handle = client_.WaitForName(title);
    EXPECT_NE(*handle, 0u);
    return hwnd;
  }

  // Takes queued messages until WM_QUIT, which ends the list; paints are not looked for.
  static std::vector<MSG> TakeUntilQuit() {
    std::vector<MSG> taken;
    MSG msg = {};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
      taken.push_back(msg);
      if (msg.message == WM_QUIT) {
        break;
      }
    }
    return taken;
  }

  xtest::Client client_;
};

TEST_F(WindowTest, CreationSendsCreateThenClientSizeBeforeReturning) {
  HWND hwnd = CreateRecordedWindow("Creation");
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(LoggedMessages(), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
  // With no window manager there is no frame: the whole 640 by 480 is client area.
  EXPECT_EQ(LOWORD(Log()[1].lParam), 640);
  EXPECT_EQ(HIWORD(Log()[1].lParam), 480);

  ShowWindow(hwnd, SW_SHOW);
  SyncLayer();
  const Window handle = client_.WaitForName("Creation");
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(client_.Size(handle), std::make_pair(640, 480));
}

TEST_F(WindowTest, UnknownClassMakesNoWindow) {
  EXPECT_EQ(CreateWindowExA(0, "Never registered", "Orphan", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateWindowExA(0, nullptr, "Orphan", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            640, 480, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(WindowTest, WindowCarriesWhatDesktopsRead) {
  Window handle = 0;
  ShowNew("Smoke – properties", &handle);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(client_.TextProperty(handle, "_NET_WM_NAME"), "Smoke – properties");
  EXPECT_FALSE(client_.TextProperty(handle, "WM_NAME").empty());
  XClassHint classHint = {};
  ASSERT_TRUE(XGetClassHint(client_.display(), handle, &classHint));
  EXPECT_STREQ(classHint.res_name, program_invocation_short_name) << "the program's name";
  EXPECT_STREQ(classHint.res_class, "Recorder") << "the window class's";
  XFree(classHint.res_name);
  XFree(classHint.res_class);

  const std::vector<long> protocols = client_.LongProperty(handle, "WM_PROTOCOLS");
  for (const char* protocol : {"WM_DELETE_WINDOW", "_NET_WM_PING"}) {
    EXPECT_NE(
        std::find(protocols.begin(), protocols.end(), static_cast<long>(client_.atom(protocol))),
        protocols.end())
        << protocol;
  }
  EXPECT_EQ(client_.LongProperty(handle, "_NET_WM_PID"), std::vector<long>{getpid()});
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(client_.TextProperty(handle, "WM_CLIENT_MACHINE"), host);
}

TEST_F(WindowTest, PaintComesOnlyWhenNothingElseWaitsAndUntilValidated) {
  HWND hwnd = CreateRecordedWindow("Paint order");
  ASSERT_NE(hwnd, nullptr);
  MSG msg = {};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "a hidden window is not painted";

  ShowWindow(hwnd, SW_SHOW);
  SyncLayer();
  PostQuitMessage(5);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT) << "PM_NOREMOVE left it queued";
  EXPECT_EQ(msg.wParam, 5u);

  // Nothing else waits now, so the new window's paint comes, however often it is taken.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, hwnd);
  }
  ValidateRect(hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(hwnd, nullptr, FALSE);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
}

TEST_F(WindowTest, ExposeInvalidatesAndUpdateWindowPaintsAtOnce) {
  Window handle = 0;
  HWND hwnd = ShowNew("Expose", &handle);
  ASSERT_NE(handle, 0u);
  SyncLayer();
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // takes in the Expose of the mapping
  ValidateRect(hwnd, nullptr);
  ASSERT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

  // Another client clearing with exposures makes the server send an Expose.
  XClearArea(client_.display(), handle, 0, 0, 0, 0, True);
  XSync(client_.display(), False);
  EXPECT_TRUE(xtest::WaitUntil(
      [&] { return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_PAINT; },
      10000));

  Log().clear();
  UpdateWindow(hwnd);
  EXPECT_EQ(LoggedMessages(), std::vector<UINT>{WM_PAINT}) << "sent to the invalid window";
  Log().clear();
  UpdateWindow(hwnd);
  EXPECT_TRUE(Log().empty()) << "the paint validated it, so nothing is sent";
}

TEST_F(WindowTest, ResizeQueuesSizeOnlyWhenTheClientSizeChanges) {
  Window handle = 0;
  HWND hwnd = ShowNew("Resize", &handle);
  ASSERT_NE(handle, 0u);
  // A move alone changes no size; the resize after it does.
  XMoveWindow(client_.display(), handle, 50, 60);
  XResizeWindow(client_.display(), handle, 300, 200);
  XSync(client_.display(), False);
  MSG msg = {};
  ASSERT_TRUE(xtest::WaitUntil(
      [&] { return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_SIZE; },
      10000));
  PostQuitMessage(3);

  const std::vector<MSG> taken = TakeUntilQuit();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].message, WM_SIZE);
  EXPECT_EQ(taken[0].hwnd, hwnd);
  EXPECT_EQ(LOWORD(taken[0].lParam), 300);
  EXPECT_EQ(HIWORD(taken[0].lParam), 200);
  EXPECT_EQ(taken[1].message, WM_QUIT);
  EXPECT_EQ(taken[1].wParam, 3u);
}

// Waits for a WM_SIZE to reach the head of the queue and takes it.
MSG TakeSize() {
  MSG msg = {};
  EXPECT_TRUE(xtest::WaitUntil(
      [&] { return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_SIZE; },
      10000));
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  return msg;
}

TEST_F(WindowTest, IconifiedWindowReadsAsMinimisedAndGetsNoPaint) {
  Window handle = 0;
  HWND hwnd = ShowNew("Iconified", &handle);
  ASSERT_NE(handle, 0u);
  // A window manager iconifies a window by unmapping it.
  XUnmapWindow(client_.display(), handle);
  XSync(client_.display(), False);
  const MSG minimised = TakeSize();
  EXPECT_EQ(minimised.hwnd, hwnd);
  EXPECT_EQ(minimised.wParam, SIZE_MINIMIZED);
  EXPECT_EQ(minimised.lParam, 0);
  InvalidateRect(hwnd, nullptr, FALSE);
  MSG msg = {};
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "no paint while iconified";
  Log().clear();
  UpdateWindow(hwnd);
  EXPECT_TRUE(Log().empty());

  XMapWindow(client_.display(), handle);
  XSync(client_.display(), False);
  const MSG restored = TakeSize();
  EXPECT_EQ(restored.wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(restored.lParam), 640);
  EXPECT_EQ(HIWORD(restored.lParam), 480);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT) << "drawn again once mapped";
}

TEST_F(WindowTest, DeleteWindowClosesDestroysAndQuitsWithZero) {
  Window handle = 0;
  HWND hwnd = ShowNew("Close", &handle);
  ASSERT_NE(handle, 0u);
  Log().clear();
  client_.SendDeleteWindow(handle);

  MSG quit = {};
  ASSERT_TRUE(layer_test::RunUntilQuit(hwnd, &quit));
  EXPECT_EQ(quit.wParam, 0u);
  EXPECT_EQ(quit.hwnd, nullptr);
  EXPECT_EQ(Without(LoggedMessages(), WM_PAINT), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_TRUE(xtest::WaitUntil([&] { return !client_.Exists(handle); }, 10000));

  // The handle is dead: its messages are dropped and calls on it fail.
  Log().clear();
  MSG late = {};
  late.hwnd = hwnd;
  late.message = WM_CLOSE;
  EXPECT_EQ(DispatchMessageA(&late), 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_FALSE(InvalidateRect(hwnd, nullptr, FALSE));
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetDC(hwnd), nullptr);
}

// A protocol error outside a trap is reported, once for each kind, naming the request that
// failed; the process goes on.
TEST_F(WindowTest, ReportsEachKindOfXErrorOnceByRequestName) {
  ASSERT_NE(x11::Connect(), nullptr);
  Display* display = x11::Connection();
  const Window missing = 0x7FFFFFF;  // no client has been given ids this high
  xtest::StderrCapture capture;
  for (int round = 0; round < 2; ++round) {
    x11::ReadProperty(missing, XA_WM_NAME, XA_STRING);
    XMapWindow(display, missing);
    XSync(display, False);
  }
  // Reported once the events are taken in.
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  const std::string reported = capture.Finish();
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = reported.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(reported.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 2u) << reported;
  EXPECT_EQ(lines[0].rfind("X11: BadWindow", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(X_GetProperty)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("(X_MapWindow)"), std::string::npos) << lines[1];
}

// A trap inside another catches its own errors; the outer one still catches what comes after.
TEST_F(WindowTest, ATrapInsideAnotherLeavesTheOuterOneCatching) {
  ASSERT_NE(x11::Connect(), nullptr);
  Display* display = x11::Connection();
  const Window missing = 0x7FFFFFD;
  xtest::StderrCapture capture;
  x11::TrapErrors();
  x11::TrapErrors();
  XMapWindow(display, missing);
  EXPECT_EQ(x11::UntrapErrors(), BadWindow);
  XUnmapWindow(display, missing);
  EXPECT_EQ(x11::UntrapErrors(), BadWindow) << "the outer trap lost its error";
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(capture.Finish(), "") << "a trapped error was reported";
}

// An error caught by the outer trap before an inner one begins is still the outer one's when
// the inner trap, which caught nothing, has ended.
TEST_F(WindowTest, AnInnerTrapKeepsTheErrorTheOuterOneCaughtBeforeIt) {
  ASSERT_NE(x11::Connect(), nullptr);
  Display* display = x11::Connection();
  const Window missing = 0x7FFFFFD;
  xtest::StderrCapture capture;
  x11::TrapErrors();
  XMapWindow(display, missing);
  x11::TrapErrors();
  EXPECT_EQ(x11::UntrapErrors(), Success) << "the inner trap took the outer one's error";
  EXPECT_EQ(x11::UntrapErrors(), BadWindow) << "the outer trap lost its error";
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(capture.Finish(), "") << "a trapped error was reported";
}

TEST_F(WindowTest, LeavesOtherConnectionsErrorsAlone) {
  ASSERT_NE(x11::Connect(), nullptr);
  // A connection of another library in the process, with no handler of its own: the layer's
  // handler is called for its errors too, and they are not the layer's to report.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  xtest::StderrCapture capture;
  XMapWindow(other, 0x7FFFFFE);
  XSync(other, False);
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(capture.Finish(), "");
  XCloseDisplay(other);
}

TEST_F(WindowTest, DestroyedByAnotherClientEndsTheNormalWayAndIsLeftAlone) {
  Window handle = 0;
  HWND hwnd = ShowNew("Destroyed", &handle);
  ASSERT_NE(handle, 0u);
  Log().clear();
  xtest::StderrCapture capture;
  XDestroyWindow(client_.display(), handle);
  XSync(client_.display(), False);

  MSG quit = {};
  ASSERT_TRUE(layer_test::RunUntilQuit(hwnd, &quit));
  EXPECT_EQ(quit.wParam, 0u);
  EXPECT_EQ(Without(LoggedMessages(), WM_PAINT), std::vector<UINT>{WM_DESTROY});
  EXPECT_FALSE(DestroyWindow(hwnd)) << "already gone";
  EXPECT_FALSE(InvalidateRect(hwnd, nullptr, FALSE));
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(capture.Finish(), "") << "nothing was sent to the dead window";
}

// What a window manager does to a shown window, done by the test's client, and whether the
// layer then reads the window as minimised.
struct ManagerDoing {
  const char* name;
  void (*act)(const xtest::Client& client, Window handle);
  bool minimises;
};

void SetWmState(const xtest::Client& client, Window handle, long state) {
  const long value[2] = {state, 0};
  const Atom wmState = client.atom("WM_STATE");
  XChangeProperty(client.display(), handle, wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value), 2);
}

void SetNetWmState(const xtest::Client& client, Window handle, const char* state) {
  const long atom = static_cast<long>(client.atom(state));
  XChangeProperty(client.display(), handle, client.atom("_NET_WM_STATE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
}

void PutInFrame(const xtest::Client& client, Window handle) {
  const Window frame =
      XCreateSimpleWindow(client.display(), client.root(), 0, 0, 650, 500, 0, 0, 0);
  XMapWindow(client.display(), frame);
  XReparentWindow(client.display(), handle, frame, 5, 15);
}

const ManagerDoing kDoings[] = {
    // ICCCM: iconic, mapped or not (mutter keeps the window mapped).
    {"IconicStateKeptMapped", [](const xtest::Client& c, Window w) { SetWmState(c, w, 3); }, true},
    {"NetWmStateHidden",
     [](const xtest::Client& c, Window w) { SetNetWmState(c, w, "_NET_WM_STATE_HIDDEN"); }, true},
    {"IconicThenUnmapped",
     [](const xtest::Client& c, Window w) {
       SetWmState(c, w, 3);
       XUnmapWindow(c.display(), w);
     },
     true},
    // A manager starting after the window was shown reparents it: unmap, reparent, map.
    {"ReparentedIntoAFrame", PutInFrame, false},
    // Unmapped but kept normal, as on another desktop: not minimised, though not drawn.
    {"UnmappedInNormalState",
     [](const xtest::Client& c, Window w) {
       SetWmState(c, w, 1);
       XUnmapWindow(c.display(), w);
     },
     false},
};

// The test's client takes the screen's manager selection and says so on the root (ICCCM 2.8),
// as a manager does when it starts; destroying the window it owns the selection with is how
// the manager's end looks to others.
Window PoseAsManager(const xtest::Client& client) {
  const Window owner = XCreateSimpleWindow(client.display(), client.root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(client.display(), client.atom("WM_S0"), owner, CurrentTime);
  XEvent announce = {};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = client.root();
  announce.xclient.message_type = client.atom("MANAGER");
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(client.atom("WM_S0"));
  announce.xclient.data.l[2] = static_cast<long>(owner);
  XSendEvent(client.display(), client.root(), False, StructureNotifyMask, &announce);
  XSync(client.display(), False);
  return owner;
}

class ManagerDoingTest : public WindowTest, public ::testing::WithParamInterface<ManagerDoing> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    manager_ = PoseAsManager(client_);
  }
  void TearDown() override {
    XDestroyWindow(client_.display(), manager_);
    XSync(client_.display(), False);
    WindowTest::TearDown();
  }
  Window manager_ = 0;
};

void PrintTo(const ManagerDoing& doing, std::ostream* out) {
  *out << doing.name;
}

// Takes what the layer makes of the client's doing, up to a WM_QUIT posted behind it.
std::vector<MSG> TakeAfterSync(const xtest::Client& client) {
  XSync(client.display(), False);
  MSG msg = {};
  // Twice: what the layer does in answer (a resize) comes back as events of its own.
  for (int round = 0; round < 2; ++round) {
    SyncLayer();
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  PostQuitMessage(9);
  std::vector<MSG> taken;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
    if (msg.message != WM_PAINT) {
      taken.push_back(msg);
    } else {
      DispatchMessageA(&msg);
    }
  }
  return taken;
}

TEST_P(ManagerDoingTest, MinimisedOnlyWhenTheManagerSaysSo) {
  Window handle = 0;
  HWND hwnd = ShowNew(GetParam().name, &handle);
  ASSERT_NE(handle, 0u);
  TakeAfterSync(client_);
  GetParam().act(client_, handle);
  const std::vector<MSG> taken = TakeAfterSync(client_);
  if (GetParam().minimises) {
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_SIZE);
    EXPECT_EQ(taken[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(taken[0].lParam, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    MSG msg = {};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "no paint while minimised";
    // Back to normal, as a manager restores a window.
    SetWmState(client_, handle, 1);
    SetNetWmState(client_, handle, "_NET_WM_STATE_FOCUSED");
    XMapWindow(client_.display(), handle);
    const std::vector<MSG> restored = TakeAfterSync(client_);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(restored[0].lParam), 640);
    EXPECT_EQ(HIWORD(restored[0].lParam), 480);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
  } else {
    // Sizes may come (a frame gets fitted), a minimise may not.
    for (const MSG& msg : taken) {
      EXPECT_FALSE(msg.message == WM_SIZE && (msg.wParam == SIZE_MINIMIZED || msg.lParam == 0))
          << "told it was minimised";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Doings, ManagerDoingTest, ::testing::ValuesIn(kDoings),
                         [](const ::testing::TestParamInfo<ManagerDoing>& info) {
                           return std::string(info.param.name);
                         });

// A manager that dies leaves its WM_STATE Iconic and _NET_WM_STATE_HIDDEN behind, and the
// server maps its windows back: shown again, the window is drawn again.
TEST_F(WindowTest, WhatADeadManagerLeftDoesNotKeepTheWindowMinimised) {
  const Window manager = PoseAsManager(client_);
  Window handle = 0;
  HWND hwnd = ShowNew("Orphan", &handle);
  ASSERT_NE(handle, 0u);
  TakeAfterSync(client_);
  SetWmState(client_, handle, 3);
  SetNetWmState(client_, handle, "_NET_WM_STATE_HIDDEN");
  XUnmapWindow(client_.display(), handle);
  std::vector<MSG> taken = TakeAfterSync(client_);
  ASSERT_EQ(taken.size(), 1u);
  ASSERT_EQ(taken[0].wParam, SIZE_MINIMIZED);

  XDestroyWindow(client_.display(), manager);
  XMapWindow(client_.display(), handle);
  taken = TakeAfterSync(client_);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].wParam, SIZE_RESTORED);
  InvalidateRect(hwnd, nullptr, FALSE);
  MSG msg = {};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);

  // A manager that starts again takes over as before.
  const Window next = PoseAsManager(client_);
  SetWmState(client_, handle, 3);
  taken = TakeAfterSync(client_);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].wParam, SIZE_MINIMIZED);
  XDestroyWindow(client_.display(), next);
}

// Whether the window, invalidated, gets a paint once the layer has taken in what the client
// did; a paint is dispatched (and so validates the window).
bool PaintedAfter(const xtest::Client& client, HWND hwnd) {
  TakeAfterSync(client);
  InvalidateRect(hwnd, nullptr, FALSE);
  MSG msg = {};
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    return false;
  }
  DispatchMessageA(&msg);
  return msg.message == WM_PAINT;
}

// A window nobody can see gets no paint: wholly covered on a server without a compositing
// manager, or wholly off the screen. Partly visible or shown again, it is painted at once.
TEST_F(WindowTest, AWindowNobodyCanSeeIsNotPainted) {
  Window handle = 0;
  HWND hwnd = ShowNew("Unseen", &handle);
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(PaintedAfter(client_, hwnd));
  Display* display = client_.display();

  const Window cover = XCreateSimpleWindow(display, client_.root(), 0, 0, 1280, 1024, 0, 0, 0);
  XMapRaised(display, cover);
  EXPECT_FALSE(PaintedAfter(client_, hwnd)) << "painted while covered";
  XMoveWindow(display, cover, 100, 100);
  EXPECT_TRUE(PaintedAfter(client_, hwnd)) << "not painted while partly covered";
  XMoveWindow(display, cover, 0, 0);
  EXPECT_FALSE(PaintedAfter(client_, hwnd)) << "painted while covered again";
  XUnmapWindow(display, cover);
  EXPECT_TRUE(PaintedAfter(client_, hwnd)) << "not painted when uncovered";

  // A compositing manager's windows are drawn from copies: covered, it still draws.
  const Window compositor = XCreateSimpleWindow(display, client_.root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, client_.atom("_NET_WM_CM_S0"), compositor, CurrentTime);
  XMapRaised(display, cover);
  EXPECT_TRUE(PaintedAfter(client_, hwnd)) << "not painted under a compositing manager";
  XDestroyWindow(display, cover);

  // Off the screen, which the server also reports as covered, but a compositing manager
  // does not: it is the place on the screen that tells.
  XMoveWindow(display, handle, -700, 100);
  EXPECT_FALSE(PaintedAfter(client_, hwnd)) << "painted while off the screen to the left";
  XMoveWindow(display, handle, -600, 100);
  EXPECT_TRUE(PaintedAfter(client_, hwnd)) << "not painted while partly on the screen";
  XMoveWindow(display, handle, 1300, 100);
  EXPECT_FALSE(PaintedAfter(client_, hwnd)) << "painted while off the screen to the right";
  XMoveWindow(display, handle, 100, 100);
  EXPECT_TRUE(PaintedAfter(client_, hwnd)) << "not painted when back on the screen";
  XDestroyWindow(display, compositor);
}

TEST_F(WindowTest, SyntheticConfigureMovesButNeverResizes) {
  Window handle = 0;
  ShowNew("Synthetic", &handle);
  ASSERT_NE(handle, 0u);
  TakeAfterSync(client_);
  // ICCCM 4.1.5: what a manager sends after moving a framed window, sizes and all.
  XEvent event = {};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.event = handle;
  event.xconfigure.window = handle;
  event.xconfigure.x = 100;
  event.xconfigure.y = 120;
  event.xconfigure.width = 300;
  event.xconfigure.height = 200;
  XSendEvent(client_.display(), handle, False, StructureNotifyMask, &event);
  EXPECT_TRUE(TakeAfterSync(client_).empty()) << "a synthetic event's size was taken";
  XResizeWindow(client_.display(), handle, 300, 200);
  const std::vector<MSG> taken = TakeAfterSync(client_);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].message, WM_SIZE);
  EXPECT_EQ(LOWORD(taken[0].lParam), 300);
  EXPECT_EQ(HIWORD(taken[0].lParam), 200);
}

void SetFrameExtents(const xtest::Client& client, Window handle, const long (&extents)[4]) {
  XChangeProperty(client.display(), handle, client.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
}

// Another manager taking the window over frames it its own way: the window is fitted to the
// new frame, unless someone has resized it since the last fit.
TEST_F(WindowTest, ANewManagerFitsTheFrameAgainUnlessTheWindowWasResized) {
  Window first = PoseAsManager(client_);
  Window handle = 0;
  ShowNew("Adopted", &handle);
  ASSERT_NE(handle, 0u);
  TakeAfterSync(client_);
  SetFrameExtents(client_, handle, {1, 1, 20, 4});
  TakeAfterSync(client_);
  ASSERT_TRUE(client_.WaitForSize(handle, 638, 456, 5000));

  XDestroyWindow(client_.display(), first);
  const Window second = PoseAsManager(client_);
  TakeAfterSync(client_);
  SetFrameExtents(client_, handle, {10, 10, 30, 10});
  TakeAfterSync(client_);
  EXPECT_TRUE(client_.WaitForSize(handle, 620, 440, 5000)) << "not fitted to the new frame";

  XResizeWindow(client_.display(), handle, 300, 200);
  TakeAfterSync(client_);
  ASSERT_TRUE(client_.WaitForSize(handle, 300, 200, 5000));
  XDestroyWindow(client_.display(), second);
  const Window third = PoseAsManager(client_);
  TakeAfterSync(client_);
  SetFrameExtents(client_, handle, {4, 4, 24, 4});
  TakeAfterSync(client_);
  EXPECT_EQ(client_.Size(handle), std::make_pair(300, 200)) << "the size chosen was undone";
  XDestroyWindow(client_.display(), third);
}

// The frame, told after the window is shown or measured without EWMH, fits the window once to
// an outer size of 640 by 480; a window resized before that keeps its size.
TEST_F(WindowTest, FrameKnownAfterShowingFitsTheOuterSizeOnce) {
  Window handle = 0;
  ShowNew("Extents", &handle);
  ASSERT_NE(handle, 0u);
  TakeAfterSync(client_);
  const long extents[4] = {1, 1, 20, 4};
  XChangeProperty(client_.display(), handle, client_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
  std::vector<MSG> taken = TakeAfterSync(client_);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(LOWORD(taken[0].lParam), 638);
  EXPECT_EQ(HIWORD(taken[0].lParam), 456);
  const long wider[4] = {10, 10, 30, 10};
  XChangeProperty(client_.display(), handle, client_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(wider), 4);
  EXPECT_TRUE(TakeAfterSync(client_).empty()) << "fitted a second time";

  Window measured = 0;
  ShowNew("Measured frame", &measured);
  ASSERT_NE(measured, 0u);
  TakeAfterSync(client_);
  PutInFrame(client_, measured);  // 650 by 500 around the client at 5, 15
  taken = TakeAfterSync(client_);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(LOWORD(taken[0].lParam), 630);
  EXPECT_EQ(HIWORD(taken[0].lParam), 460);

  Window resized = 0;
  ShowNew("Resized first", &resized);
  ASSERT_NE(resized, 0u);
  XResizeWindow(client_.display(), resized, 500, 400);
  TakeAfterSync(client_);
  XChangeProperty(client_.display(), resized, client_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
  EXPECT_TRUE(TakeAfterSync(client_).empty()) << "the user's size was overridden";
}

TEST_F(WindowTest, AnswersTheWindowManagersPing) {
  Window handle = 0;
  ShowNew("Ping", &handle);
  ASSERT_NE(handle, 0u);
  XSelectInput(client_.display(), client_.root(), SubstructureNotifyMask);
  const long kTimestamp = 4242;
  XEvent ping = {};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = handle;
  ping.xclient.message_type = client_.atom("WM_PROTOCOLS");
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(client_.atom("_NET_WM_PING"));
  ping.xclient.data.l[1] = kTimestamp;
  ping.xclient.data.l[2] = static_cast<long>(handle);
  XSendEvent(client_.display(), handle, False, NoEventMask, &ping);
  XSync(client_.display(), False);

  const bool answered = layer_test::PumpUntil([&] {
    while (XPending(client_.display()) > 0) {
      XEvent event;
      XNextEvent(client_.display(), &event);
      if (event.type == ClientMessage && event.xclient.window == client_.root() &&
          event.xclient.data.l[0] == ping.xclient.data.l[0] &&
          event.xclient.data.l[1] == kTimestamp &&
          event.xclient.data.l[2] == static_cast<long>(handle)) {
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(answered);
}

}  // namespace
