// Taking and dispatching messages, and painting: PeekMessageA takes in what the window system
// has sent, hands out posted messages first and makes up WM_PAINT for an invalid window when
// nothing else waits, and while no window can be painted waits a little for the window system;
// the default window handling; invalidation and validation;
// and the pieces of this loop that a modal loop runs.
#include "platform/common/messages.h"

#include "platform/common/clock.h"
#include "platform/common/queue.h"
#include "platform/common/window_system.h"
#include "platform/common/windows.h"

namespace {

// How long PeekMessageA waits for the window system while no window can be painted, so that a loop
// that polls without pause sleeps while its window is minimised. An event ends the wait.
constexpr int kIdleWaitMs = 100;

bool AnyWindowCanBePainted() {
  for (const auto& window : platform::Windows()) {
    if (window->CanBePainted()) {
      return true;
    }
  }
  return false;
}

HWND__* WindowToPaint() {
  for (const auto& window : platform::Windows()) {
    if (window->NeedsPaint()) {
      return window.get();
    }
  }
  return nullptr;
}

// Takes in everything the window system has sent, without waiting for more.
void TakeInEvents() {
  if (const platform::WindowSystem* system = platform::CurrentWindowSystem()) {
    system->takeInEvents();
  }
}

bool WaitForEvents(int timeoutMs) {
  const platform::WindowSystem* system = platform::CurrentWindowSystem();
  return system != nullptr && system->waitForEvents(timeoutMs);
}

}  // namespace

namespace platform {

bool DispatchQueuedMessages() {
  MSG msg;
  while (TakePosted(&msg, false)) {
    if (msg.message == WM_QUIT) {
      return false;
    }
    TakePosted(&msg, true);
    DispatchMessageA(&msg);
  }
  return true;
}

void PaintInvalidWindows() {
  // By index: a window procedure may create windows while it paints.
  const auto& windows = Windows();
  for (size_t i = 0; i < windows.size(); ++i) {
    HWND__* window = windows[i].get();
    if (window->NeedsPaint()) {
      Send(window, WM_PAINT, 0, 0);
    }
  }
}

}  // namespace platform

// -----------------------------------------------------------------------------------------------
// Messages. The filter arguments of PeekMessageA are not applied: the program always asks for
// every message of every window.

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  if (msg == nullptr) {
    return FALSE;
  }
  TakeInEvents();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (platform::TakePosted(msg, remove)) {
    return TRUE;
  }
  if (!AnyWindowCanBePainted() && WaitForEvents(kIdleWaitMs)) {
    TakeInEvents();
    if (platform::TakePosted(msg, remove)) {
      return TRUE;
    }
  }
  if (HWND__* window = WindowToPaint()) {
    *msg = MSG{};
    msg->hwnd = window;
    msg->message = WM_PAINT;
    msg->time = static_cast<DWORD>(platform::NowMilliseconds());
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) {
  // No keyboard messages are made, so there is nothing to translate.
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) {
    return 0;
  }
  HWND__* window = platform::FindLiveWindow(msg->hwnd);
  if (window == nullptr) {
    return 0;
  }
  return platform::Send(window, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  platform::Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
  } else if (message == WM_PAINT) {
    ValidateRect(hwnd, nullptr);
  }
  return 0;
}

// -----------------------------------------------------------------------------------------------
// Painting. A window is wholly valid or wholly invalid: a rectangle stands for the whole client
// area.

BOOL UpdateWindow(HWND hwnd) {
  HWND__* window = platform::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  if (window->NeedsPaint()) {
    platform::Send(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  HWND__* window = platform::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  window->invalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  HWND__* window = platform::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  window->invalid = false;
  return TRUE;
}
