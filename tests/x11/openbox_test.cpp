// The window under a real window manager (openbox): its outer size, frame included, is the
// size asked for, and the manager's close reaches the window procedure as WM_CLOSE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "platform/x11/x11_display.h"

namespace {

using layer_test::CreateRecordedWindow;
using layer_test::Log;
using layer_test::LoggedMessages;

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(true));

class ManagedWindowTest : public layer_test::LayerTest {
 protected:
  // The client size of the latest WM_SIZE.
  static std::pair<int, int> LastSize() {
    for (auto it = Log().rbegin(); it != Log().rend(); ++it) {
      if (it->message == WM_SIZE) {
        return {LOWORD(it->lParam), HIWORD(it->lParam)};
      }
    }
    return {0, 0};
  }

  xtest::Client client_;
};

// As the program does: the pixel format is set while WM_CREATE is handled, which gives the
// window a new X window (of the format's visual) before its frame is measured.
LRESULT SetPixelFormatOnCreate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    HDC hdc = GetDC(hwnd);
    const PIXELFORMATDESCRIPTOR descriptor = layer_test::ProgramDescriptor(hdc);
    SetPixelFormat(hdc, ChoosePixelFormat(hdc, &descriptor), &descriptor);
  }
  return layer_test::RecordingProcedure(hwnd, message, wParam, lParam);
}

HWND CreateFramedWindow(bool setPixelFormat, const char* title) {
  if (!setPixelFormat) {
    return CreateRecordedWindow(title);
  }
  static const bool registered = [] {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SetPixelFormatOnCreate;
    windowClass.lpszClassName = "FormatOnCreate";
    return RegisterClassA(&windowClass) != 0;
  }();
  return registered ? layer_test::CreateWindowOfClass("FormatOnCreate", title) : nullptr;
}

class FrameTest : public ManagedWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameTest, OuterSizeIncludesTheFrame) {
  const char* title = GetParam() ? "Framed with a pixel format" : "Framed";
  HWND hwnd = CreateFramedWindow(GetParam(), title);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(LoggedMessages(), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
  const std::pair<int, int> created = LastSize();

  ShowWindow(hwnd, SW_SHOW);
  XSync(x11::Connection(), False);
  const Window handle = client_.WaitForName(title);
  ASSERT_NE(handle, 0u);
  const std::vector<long> extents = client_.LongProperty(handle, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);
  const int left = static_cast<int>(extents[0]);
  const int right = static_cast<int>(extents[1]);
  const int top = static_cast<int>(extents[2]);
  const int bottom = static_cast<int>(extents[3]);
  EXPECT_GT(left + right + top + bottom, 0) << "openbox draws a frame";

  const std::pair<int, int> expected(640 - left - right, 480 - top - bottom);
  EXPECT_EQ(created, expected) << "the first WM_SIZE already has the framed client size";
  // Whatever the manager did on mapping, the last WM_SIZE and the X window agree on it.
  EXPECT_TRUE(layer_test::PumpUntil([&] { return client_.Size(handle) == LastSize(); }));
  EXPECT_EQ(client_.Size(handle), expected);
}

INSTANTIATE_TEST_SUITE_P(Visuals, FrameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PixelFormatSetOnCreate"
                                                         : "DefaultVisual");
                         });

TEST_F(ManagedWindowTest, ManagersCloseEndsTheLoopWithZero) {
  HWND hwnd = CreateRecordedWindow("Closed by the manager");
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  XSync(x11::Connection(), False);
  const Window handle = client_.WaitForName("Closed by the manager");
  ASSERT_NE(handle, 0u);

  // What a pager or a taskbar sends; openbox passes it on as WM_DELETE_WINDOW.
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = handle;
  close.xclient.message_type = client_.atom("_NET_CLOSE_WINDOW");
  close.xclient.format = 32;
  close.xclient.data.l[0] = CurrentTime;
  close.xclient.data.l[1] = 2;  // from a pager
  XSendEvent(client_.display(), client_.root(), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &close);
  XSync(client_.display(), False);

  Log().clear();
  MSG quit = {};
  ASSERT_TRUE(layer_test::RunUntilQuit(hwnd, &quit));
  EXPECT_EQ(quit.wParam, 0u);
  std::vector<UINT> closing;
  for (UINT message : LoggedMessages()) {
    if (message == WM_CLOSE || message == WM_DESTROY) {
      closing.push_back(message);
    }
  }
  EXPECT_EQ(closing, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}

}  // namespace
