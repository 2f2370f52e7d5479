// The host's own logic against the recording double of the platform layer: the start-up
// order, the failure boxes, the paint, size and destroy handlers, the pixel format and the
// debug output. The effect and the GL context behind it are real.
#include "host/host.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect/effect.h"
#include "fake_win32.h"
#include "offscreen_gl.h"

namespace {

using Calls = std::vector<std::string>;

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    // The clock and the spin as at process start, so each run's first frame is a first frame.
    g_counterFrequency = g_startCount = g_currentCount = 0;
    g_time = g_frameDelta = 0.0f;
    g_spinX = g_spinY = g_spinZ = 0.0f;
    // And the window's handles, so none is left from an earlier test's window.
    g_hdc = nullptr;
    g_hglrc = nullptr;
  }
  int RunWinMain() {
    char noArguments[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, noArguments, SW_SHOWDEFAULT);
  }
  // The recorded calls from the first one equal to `first`, `count` of them.
  static Calls CallsFrom(const std::string& first, size_t count) {
    const Calls& calls = fake::Get().calls;
    auto begin = std::find(calls.begin(), calls.end(), first);
    const size_t available = static_cast<size_t>(calls.end() - begin);
    return Calls(begin, begin + std::min(count, available));
  }
  static size_t IndexOf(const std::string& call) {
    const Calls& calls = fake::Get().calls;
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }
};

TEST_F(HostTest, StartsUpInOrderAndRunsUntilTheWindowCloses) {
  fake::Get().counterReadings = {100, 600, 616, 632};
  fake::Get().closeAfterFrames = 3;
  EXPECT_EQ(RunWinMain(), 0);
  const Calls expectedStart = {"LoadCursorA", "RegisterClassA", "CreateWindowExA", "GetDC",
                               "GetDeviceCaps", "ChoosePixelFormat 32", "GetDeviceCaps",
                               "OutputDebugStringA", "SetPixelFormat 1", "wglCreateContext",
                               "wglMakeCurrent", "WM_SIZE", "ShowWindow 5", "UpdateWindow",
                               "QueryPerformanceFrequency", "QueryPerformanceCounter",
                               // The first frame, drawn by the loop's first paint.
                               "QueryPerformanceCounter", "SwapBuffers", "ValidateRect"};
  EXPECT_EQ(CallsFrom("LoadCursorA", expectedStart.size()), expectedStart);
  EXPECT_EQ(fake::Get().framesPresented, 3);
  EXPECT_TRUE(fake::Get().boxes.empty());
  EXPECT_FALSE(g_running);
  EXPECT_EQ(fake::Get().debugOutput, "PixelFormat Selected: 1\nBPP: 32\n");
}

TEST_F(HostTest, FirstFrameDeltaCoversTheEffectsSetUp) {
  // A counter that the set-up moves on: it reads 100 ticks until the effect has seeded its
  // particles (drawing from the generator) and 600 after, so only a start stamp taken before
  // InitEffect sees the set-up's 500 ticks.
  const uint32_t unseeded = g_randomState;
  fake::Get().counter = [unseeded] { return g_randomState == unseeded ? 100 : 600; };
  fake::Get().closeAfterFrames = 1;
  EXPECT_EQ(RunWinMain(), 0);
  EXPECT_EQ(g_time, 0.5f);
  EXPECT_EQ(g_frameDelta, 0.5f);
  // And that frame was drawn with it: the spin advanced by 5, 10 and 7 degrees a second.
  EXPECT_EQ(g_spinX, 2.5f);
  EXPECT_EQ(g_spinY, 5.0f);
  EXPECT_EQ(g_spinZ, 3.5f);
}

TEST_F(HostTest, RegistersAClassWithItsOwnDeviceContextAndNoBackground) {
  fake::Get().closeAfterFrames = 1;
  RunWinMain();
  const WNDCLASSA& windowClass = fake::Get().windowClass;
  EXPECT_EQ(windowClass.style, 0x23u) << "CS_VREDRAW | CS_HREDRAW | CS_OWNDC";
  EXPECT_EQ(windowClass.lpfnWndProc, &WndProc);
  EXPECT_EQ(windowClass.hInstance, GetModuleHandleA(nullptr));
  EXPECT_EQ(windowClass.hIcon, nullptr);
  EXPECT_NE(windowClass.hCursor, nullptr);
  EXPECT_EQ(windowClass.hbrBackground, nullptr);
  EXPECT_EQ(windowClass.lpszMenuName, nullptr);
  EXPECT_STREQ(windowClass.lpszClassName, kTitle);
}

TEST_F(HostTest, AQuitFromElsewhereEndsTheLoopWithItsCode) {
  PostQuitMessage(7);
  EXPECT_EQ(RunWinMain(), 7);
  EXPECT_TRUE(fake::Get().boxes.empty());
  EXPECT_FALSE(g_running);
}

TEST_F(HostTest, ClosingDestroysTheContextThenPostsQuitZero) {
  fake::Get().closeAfterFrames = 1;
  EXPECT_EQ(RunWinMain(), 0);
  const Calls expectedEnd = {"DestroyWindow", "wglMakeCurrent null", "wglDeleteContext",
                             "PostQuitMessage 0"};
  EXPECT_EQ(CallsFrom("DestroyWindow", 4), expectedEnd);
  EXPECT_EQ(fake::CountCalls("SwapBuffers"), 1) << "no frame after the close";
}

TEST_F(HostTest, EachStartUpFailureShowsOneBoxAndReturnsOne) {
  struct Failure {
    const char* name;
    void (*arrange)();
    const char* text;
    const char* lastCall;
  };
  const Failure failures[] = {
      {"class registration", [] { fake::Get().registerResult = 0; },
       "Failed to register the idiot window class, right before creating the window.",
       "RegisterClassA"},
      {"window creation", [] { fake::Get().createFails = true; },
       "Failed to create the effect window.", "CreateWindowExA"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    fake::Reset();
    failure.arrange();
    EXPECT_EQ(RunWinMain(), 1);
    ASSERT_EQ(fake::Get().boxes.size(), 1u);
    const fake::MessageBoxCall& box = fake::Get().boxes[0];
    EXPECT_EQ(box.text, failure.text);
    EXPECT_EQ(box.caption, "Fatal Blow");
    EXPECT_EQ(box.type, 0x10u);
    EXPECT_EQ(box.owner, nullptr);
    // Nothing after the failed step but the box.
    EXPECT_EQ(IndexOf(failure.lastCall) + 2, fake::Get().calls.size());
    EXPECT_EQ(fake::Get().calls.back(), "MessageBoxA");
    EXPECT_FALSE(g_running);
  }
}

TEST_F(HostTest, WithoutOpenGLCreationFailsAndTheBoxStillShows) {
  struct Failure {
    const char* name;
    void (*arrange)();
    int contextsMade;
  };
  const Failure failures[] = {
      {"no pixel format", [] { fake::Get().chosenFormat = 0; }, 0},
      {"context refused", [] { fake::Get().contextFails = true; }, 0},
      {"make-current refused", [] { fake::Get().makeCurrentFails = true; }, 1},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    fake::Reset();
    failure.arrange();
    // Should the window come up after all, one frame ends the run instead of an endless loop.
    fake::Get().closeAfterFrames = 1;
    EXPECT_EQ(RunWinMain(), 1);
    ASSERT_EQ(fake::Get().boxes.size(), 1u);
    EXPECT_EQ(fake::Get().boxes[0].text, "Failed to create the effect window.");
    EXPECT_EQ(fake::Get().boxes[0].owner, nullptr);
    EXPECT_FALSE(fake::Get().boxes[0].quitQueued) << "a waiting WM_QUIT would close the box";
    // The window was destroyed inside CreateWindowExA, its context with it; nothing else ran.
    EXPECT_EQ(fake::CountCalls("DestroyWindow"), 1);
    EXPECT_EQ(fake::CountCalls("wglDeleteContext") - fake::CountCalls("wglDeleteContext null"),
              failure.contextsMade);
    EXPECT_EQ(fake::CountCalls("WM_SIZE"), 0);
    EXPECT_EQ(fake::CountCalls("ShowWindow"), 0);
    EXPECT_EQ(fake::CountCalls("QueryPerformanceFrequency"), 0) << "the effect was set up";
    EXPECT_EQ(fake::Get().calls.back(), "MessageBoxA");
  }
  // The next window that is created normally ends the loop on its close again.
  fake::Reset();
  fake::Get().closeAfterFrames = 1;
  EXPECT_EQ(RunWinMain(), 0);
  EXPECT_EQ(fake::CountCalls("PostQuitMessage 0"), 1);
}

TEST_F(HostTest, PaintBeforeTheEffectRunsDrawsNothing) {
  g_running = false;
  g_time = 1.25f;
  g_frameDelta = 0.5f;
  fake::Get().windowInvalid = true;
  EXPECT_EQ(WndProc(fake::Window(), WM_PAINT, 0, 0), 0);
  EXPECT_TRUE(fake::Get().calls.empty()) << "no clock read, no swap, no validation";
  EXPECT_TRUE(fake::Get().windowInvalid);
  EXPECT_EQ(g_time, 1.25f);
  EXPECT_EQ(g_frameDelta, 0.5f);
}

TEST_F(HostTest, UpdateWindowsPaintDuringStartUpIsIgnored) {
  fake::Get().closeAfterFrames = 1;
  RunWinMain();
  // Between the update's paint and the start stamp nothing was drawn or validated.
  const size_t update = IndexOf("UpdateWindow");
  const size_t start = IndexOf("QueryPerformanceFrequency");
  ASSERT_LT(update, start);
  EXPECT_EQ(start, update + 1);
}

TEST_F(HostTest, SizeMessagesSetTheClientSizeAndTheViewport) {
  OffscreenGl context(64, 64);
  ASSERT_TRUE(context.ok());
  struct Size {
    WORD width;
    WORD height;
    GLint viewportWidth;
    GLint viewportHeight;
  };
  const Size sizes[] = {
      {640, 480, 640, 480}, {300, 0, 300, 1}, {0, 200, 0, 200}, {1000, 1, 1000, 1}};
  for (const Size& size : sizes) {
    EXPECT_EQ(WndProc(fake::Window(), WM_SIZE, 0, MAKELPARAM(size.width, size.height)), 0);
    EXPECT_EQ(g_width, size.width);
    EXPECT_EQ(g_height, size.height);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], size.viewportWidth) << size.width << " x " << size.height;
    EXPECT_EQ(viewport[3], size.viewportHeight) << size.width << " x " << size.height;
  }
  // Both halves are taken as unsigned 16-bit values.
  WndProc(fake::Window(), WM_SIZE, 0, MAKELPARAM(65535, 65535));
  EXPECT_EQ(g_width, 65535);
  EXPECT_EQ(g_height, 65535);
}

TEST_F(HostTest, OtherMessagesGoToTheDefaultHandling) {
  fake::Get().windowExists = true;
  fake::Get().windowProc = WndProc;
  EXPECT_EQ(WndProc(fake::Window(), WM_CLOSE, 0, 0), 0);
  // No context was made here, so the one deleted is the null handle.
  EXPECT_EQ(CallsFrom("DestroyWindow", 4), (Calls{"DestroyWindow", "wglMakeCurrent null",
                                                  "wglDeleteContext null", "PostQuitMessage 0"}));
}

TEST_F(HostTest, PixelFormatAsksForADoubleBufferedRgbaWindowFormat) {
  EXPECT_TRUE(SetupPixelFormat(GetDC(fake::Window())));
  const PIXELFORMATDESCRIPTOR& descriptor = fake::Get().descriptor;
  EXPECT_EQ(descriptor.nSize, sizeof(PIXELFORMATDESCRIPTOR));
  EXPECT_EQ(descriptor.nVersion, 1);
  EXPECT_EQ(descriptor.dwFlags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
  EXPECT_EQ(descriptor.iPixelType, PFD_TYPE_RGBA);
  EXPECT_EQ(descriptor.cDepthBits, 16);
  EXPECT_EQ(descriptor.iLayerType, PFD_MAIN_PLANE);
}

TEST_F(HostTest, PixelFormatKeepsTheFirstColourDepthButReportsTheCurrentOne) {
  const HDC hdc = GetDC(fake::Window());
  fake::Get().chosenFormat = 7;
  EXPECT_TRUE(SetupPixelFormat(hdc));
  fake::Get().deviceBitsPerPixel = 16;
  fake::Get().chosenFormat = 0;  // no format matches: the message says 0, the set fails
  EXPECT_FALSE(SetupPixelFormat(hdc));
  EXPECT_EQ(fake::CountCalls("ChoosePixelFormat 32"), 2);
  EXPECT_EQ(fake::Get().debugOutput,
            "PixelFormat Selected: 7\nBPP: 32\nPixelFormat Selected: 0\nBPP: 16\n");
}

TEST_F(HostTest, DebugPrintCutsLongTextAt1023Characters) {
  const std::string exact(1023, 'a');
  const std::string longer(5000, 'b');
  DebugPrint("%s", exact.c_str());
  EXPECT_EQ(fake::Get().debugOutput, exact);
  fake::Get().debugOutput.clear();
  DebugPrint("%s%d", longer.c_str(), 42);
  EXPECT_EQ(fake::Get().debugOutput, std::string(1023, 'b'));
}

}  // namespace
