// The program's entry: registers the class, creates and shows the window, starts the clock,
// sets up the effect, then polls the queue without waiting and draws a frame whenever it is
// empty.
#include "effect/effect.h"
#include "host/host.h"

const char kTitle[] = "Smoke";

namespace {

constexpr char kCaption[] = "Fatal Blow";
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// A fatal start-up failure ends the process with this status, so it does not read as success.
constexpr int kStartupFailed = 1;

int FatalBlow(HWND owner, const char* text) {
  MessageBoxA(owner, text, kCaption, MB_OK | MB_ICONERROR);
  return kStartupFailed;
}

WNDCLASSA EffectWindowClass(HINSTANCE instance) {
  WNDCLASSA windowClass;
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = WndProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = nullptr;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kTitle;
  return windowClass;
}

// Hands every waiting message to the window procedure; when nothing waits, invalidates the
// window so that the next poll yields the paint of the next frame. Returns the quit code.
int RunMessageLoop(HWND hwnd) {
  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  g_running = false;
  const WNDCLASSA windowClass = EffectWindowClass(hInstance);
  if (RegisterClassA(&windowClass) == 0) {
    return FatalBlow(nullptr,
                     "Failed to register the idiot window class, right before creating the "
                     "window.");
  }
  HWND hwnd = CreateWindowExA(
      0, kTitle, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CW_USEDEFAULT,
      CW_USEDEFAULT, kWindowWidth, kWindowHeight, nullptr, nullptr, hInstance, nullptr);
  if (hwnd == nullptr) {
    return FatalBlow(nullptr, "Failed to create the effect window.");
  }
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  StartFrameClock();
  if (!InitEffect()) {
    return FatalBlow(hwnd, "Failed to initialize the visual effect.");
  }
  g_running = true;
  const int quitCode = RunMessageLoop(hwnd);
  g_running = false;
  return quitCode;
}
