/*
 * Gives the tests windows whose procedure logs each message before handling it, and the loops that
 * pump those messages. The log and the list of created windows are static and shared by all tests
 * in the binary, so SetUp empties the first and TearDown the second. ServerEnvironment has to
 * start the X server and connect to it before any window is made.
 */
#include "layer_fixture.h"

#include <chrono>
#include <thread>

#include "platform/window_systems.h"

namespace layer_test {
namespace {

constexpr char kRecorderClass[] = "Recorder";

const char* RecorderClass() {
  // Registration runs once, on the first call; a failure is remembered too, and every later call
  // then returns null.
  static const bool registered = [] {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kRecorderClass;
    return RegisterClassA(&windowClass) != 0;
  }();
  return registered ? kRecorderClass : nullptr;
}

std::vector<HWND>& Created() {
  static std::vector<HWND> created;
  return created;
}

}  // namespace

std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

std::vector<UINT> LoggedMessages() {
  std::vector<UINT> messages;
  for (const Received& received : Log()) {
    messages.push_back(received.message);
  }
  return messages;
}

LRESULT RecordingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logged before handling, so messages sent from inside DefWindowProcA come after the one that
  // caused them.
  Log().push_back({message, wParam, lParam});
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

PIXELFORMATDESCRIPTOR ProgramDescriptor(HDC hdc) {
  PIXELFORMATDESCRIPTOR descriptor = {};
  descriptor.nSize = sizeof descriptor;
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cColorBits = static_cast<BYTE>(GetDeviceCaps(hdc, BITSPIXEL));
  descriptor.cDepthBits = 16;
  return descriptor;
}

HWND CreateRecordedWindow(const char* title) {
  return CreateWindowOfClass(RecorderClass(), title);
}

HWND CreateWindowOfClass(const char* className, const char* title) {
  // 640 by 480 is the outer size: a frame of 4 left, 4 right, 24 top and 4 bottom leaves 632 by
  // 452 inside.
  HWND hwnd = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
  Created().push_back(hwnd);
  return hwnd;
}

void LayerTest::SetUp() {
  Log().clear();
}

void LayerTest::TearDown() {
  for (HWND hwnd : Created()) {
    DestroyWindow(hwnd);
  }
  Created().clear();
  MSG msg = {};
  // Takes out leftovers such as the WM_QUIT posted on WM_DESTROY, which would end the next test's
  // loop early. It stops at WM_PAINT because removing that does not validate the window, so it
  // could come back forever.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
  }
}

bool RunUntilQuit(HWND hwnd, MSG* quit, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    MSG msg = {};
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The program draws again at once; a test has no frames to hurry.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Marks the whole window for painting, so an idle queue yields another WM_PAINT.
      InvalidateRect(hwnd, nullptr, FALSE);
      continue;
    }
    if (msg.message == WM_QUIT) {
      *quit = msg;
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return false;
}

// A WM_QUIT is left where it is, for the test to find.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    MSG msg = {};
    // Looks before removing: with WM_QUIT in front, nothing is dispatched and the condition is
    // just tried again each millisecond until the deadline.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
      PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
      DispatchMessageA(&msg);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

void ServerEnvironment::SetUp() {
  server_ = std::make_unique<xtest::XServer>(withWindowManager_);
  ASSERT_TRUE(server_->ok()) << server_->error();
  // As the program's start-up does, once the server is there.
  ASSERT_TRUE(platform::ConnectWindowSystem());
}

}  // namespace layer_test
