// What the layer's tests share: a window procedure that records every message it gets, the
// program's own loop to drive it, and a private X server for the whole test binary.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/win32.h"
#include "x_session.h"

namespace layer_test {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Everything RecordingProcedure has been sent, in order; tests clear it as they need.
std::vector<Received>& Log();
std::vector<UINT> LoggedMessages();

// Records the message, posts quit code 0 on WM_DESTROY as the program does, and leaves all
// else (closing, validating on paint) to DefWindowProcA.
LRESULT RecordingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What the program asks for: double-buffered RGBA for a window, the screen's depth in
// colour, a 16-bit depth buffer, nothing else.
PIXELFORMATDESCRIPTOR ProgramDescriptor(HDC hdc);

// A window of the recording class (registered on first use), 640 by 480 outer size.
HWND CreateRecordedWindow(const char* title);
// The same for a class of the test's own; LayerTest destroys it after the test too.
HWND CreateWindowOfClass(const char* className, const char* title);

// Each test starts with an empty log and ends with its windows destroyed and the queue empty,
// so one test's leftovers (a WM_QUIT above all) cannot reach the next.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Runs the program's loop (dispatch what waits, invalidate when nothing does) until WM_QUIT
// is taken; false when none comes in time. quit receives the WM_QUIT message.
bool RunUntilQuit(HWND hwnd, MSG* quit, int timeoutMs = 10000);

// Takes and dispatches messages until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Starts one X server for the whole binary and stops it after the last test.
class ServerEnvironment : public ::testing::Environment {
 public:
  explicit ServerEnvironment(bool withWindowManager) : withWindowManager_(withWindowManager) {}
  void SetUp() override;
  void TearDown() override { server_.reset(); }

 private:
  bool withWindowManager_;
  std::unique_ptr<xtest::XServer> server_;
};

}  // namespace layer_test
