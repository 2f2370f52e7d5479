// The layer with no X server to talk to: classes still register (that needs no display),
// windows cannot be made, and a message box is only its line on standard error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "platform/window_systems.h"

namespace {

// This binary never has a display nor a compositor, whatever the environment it was started in.
const bool kDisplayUnset = unsetenv("DISPLAY") == 0 && unsetenv("WAYLAND_DISPLAY") == 0;

bool g_procedureCalled = false;
LRESULT NoteCall(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_procedureCalled = true;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

WNDCLASSA ClassNamed(const char* name, WNDPROC procedure = NoteCall) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = name;
  return windowClass;
}

TEST(RegisterClassTest, RefusesWhatCannotBeRegistered) {
  ASSERT_TRUE(kDisplayUnset);
  const WNDCLASSA first = ClassNamed("Twice");
  const ATOM atom = RegisterClassA(&first);
  EXPECT_NE(atom, 0);
  const WNDCLASSA other = ClassNamed("Other");
  const ATOM otherAtom = RegisterClassA(&other);
  EXPECT_NE(otherAtom, 0);
  EXPECT_NE(otherAtom, atom);

  const struct {
    const char* what;
    WNDCLASSA windowClass;
  } kRefused[] = {
      {"no window procedure", ClassNamed("Lonely", nullptr)},
      {"no class name", ClassNamed(nullptr)},
      {"an empty class name", ClassNamed("")},
      {"a name already registered", ClassNamed("Twice")},
      {"the same name in other case", ClassNamed("TWICE")},
  };
  for (const auto& refused : kRefused) {
    EXPECT_EQ(RegisterClassA(&refused.windowClass), 0) << refused.what;
  }
  EXPECT_EQ(RegisterClassA(nullptr), 0);
}

// Wayland is tried first and keeps its reason until X11 has given its own.
#if defined(SMOKE_WAYLAND)
constexpr char kRefusals[] =
    "X11: DISPLAY is not set\nWayland: no compositor (WAYLAND_DISPLAY is not set)\n";
#else
constexpr char kRefusals[] = "X11: DISPLAY is not set\n";
#endif

// As the program's start-up does: no window system answers, and each says why.
void ConnectAsTheProgramDoes() {
  xtest::StderrCapture capture;
  EXPECT_FALSE(platform::ConnectWindowSystem());
  EXPECT_EQ(capture.Finish(), kRefusals);
}

TEST(NoDisplayTest, CreateWindowFailsBeforeCallingTheProcedure) {
  ConnectAsTheProgramDoes();
  const WNDCLASSA windowClass = ClassNamed("Headless");
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  EXPECT_EQ(CreateWindowExA(0, "Headless", "Headless", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_FALSE(g_procedureCalled);
}

TEST(NoDisplayTest, MessageBoxOnlyWritesToStandardError) {
  ConnectAsTheProgramDoes();
  xtest::StderrCapture capture;
  const int result = MessageBoxA(nullptr, "Failed to create the effect window.", "Fatal Blow",
                                 MB_OK | MB_ICONERROR);
  const std::string text = capture.Finish();
  EXPECT_EQ(text, "Fatal Blow: Failed to create the effect window.\n");
  EXPECT_EQ(result, IDOK);
}

}  // namespace
