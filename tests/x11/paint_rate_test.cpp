// The program's loop draws as fast as it can while its window can be painted: the layer waits
// for events only while no window can be. Frame rates are compared within the run, never with
// a clock's figure: the loop's against the same work done without it, and after a minimise
// and restore against before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "layer_fixture.h"

namespace {

using layer_test::Log;

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

constexpr auto kMeasured = std::chrono::milliseconds(500);

// Each frame's work: one round trip to the server on a connection of its own.
Display* g_frameWork = nullptr;
int g_paints = 0;

void DoFrameWork() {
  XSync(g_frameWork, False);
}

LRESULT PaintFrames(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++g_paints;
    DoFrameWork();
  }
  return layer_test::RecordingProcedure(hwnd, message, wParam, lParam);
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Frames a second of the program's loop: dispatch what is there, else invalidate for the
// next frame.
double LoopFrameRate(HWND hwnd) {
  const int paintsBefore = g_paints;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kMeasured) {
    MSG msg = {};
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&msg);
    } else {
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  return (g_paints - paintsBefore) / Seconds(std::chrono::steady_clock::now() - start);
}

// Frames a second of the same work without the loop.
double BareFrameRate() {
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kMeasured) {
    DoFrameWork();
    ++frames;
  }
  return frames / Seconds(std::chrono::steady_clock::now() - start);
}

bool Told(WPARAM sizeType) {
  for (const layer_test::Received& received : Log()) {
    if (received.message == WM_SIZE && received.wParam == sizeType) {
      return true;
    }
  }
  return false;
}

using PaintRateTest = layer_test::LayerTest;

TEST_F(PaintRateTest, DrawsAtFullRateWhileShownAndAgainAfterARestore) {
  xtest::Client client;
  g_frameWork = client.display();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PaintFrames;
  windowClass.lpszClassName = "PaintFrames";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND hwnd = layer_test::CreateWindowOfClass("PaintFrames", "Frames");
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  const Window window = client.WaitForName("Frames");
  ASSERT_NE(window, 0u);

  const double bare = BareFrameRate();
  const double before = LoopFrameRate(hwnd);

  Log().clear();
  XUnmapWindow(client.display(), window);
  XSync(client.display(), False);
  ASSERT_TRUE(layer_test::PumpUntil([] { return Told(SIZE_MINIMIZED); })) << "not minimised";
  Log().clear();
  XMapWindow(client.display(), window);
  XSync(client.display(), False);
  ASSERT_TRUE(layer_test::PumpUntil([] { return Told(SIZE_RESTORED); })) << "not restored";
  const double after = LoopFrameRate(hwnd);

  std::printf("frames a second: the work alone %.0f, the loop shown %.0f, after restoring %.0f\n",
              bare, before, after);
  // Waiting 100 ms a frame would give ten a second, against thousands here.
  EXPECT_GT(before, 0.1 * bare) << "the loop sleeps while the window can be painted";
  EXPECT_GT(after, 0.3 * before) << "the frame rate did not come back after the restore";
  g_frameWork = nullptr;
}

}  // namespace
