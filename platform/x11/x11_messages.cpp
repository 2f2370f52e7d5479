// Taking and dispatching messages, and painting: PeekMessageA takes in what the server has
// sent, hands out posted messages first and makes up WM_PAINT for an invalid window when
// nothing else waits, and while no window can be painted waits a little on the connection;
// the default window handling; invalidation and validation; and the pieces of this loop that
// the message box's modal loop runs.
#include "platform/x11/x11_messages.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_queue.h"
#include "platform/x11/x11_window.h"

namespace {

// How long PeekMessageA waits on the connection while no window can be painted, so that a loop
// that polls without pause sleeps while its window is minimised. An event ends the wait.
constexpr int kIdleWaitMs = 100;

bool AnyWindowCanBePainted() {
  for (const auto& window : x11::Windows()) {
    if (window->CanBePainted()) {
      return true;
    }
  }
  return false;
}

HWND__* WindowToPaint() {
  for (const auto& window : x11::Windows()) {
    if (window->NeedsPaint()) {
      return window.get();
    }
  }
  return nullptr;
}

// Takes in everything the server has sent, without waiting for more.
void TakeInEvents() {
  Display* display = x11::Connection();
  if (display == nullptr) {
    return;
  }
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    x11::TranslateEvent(event);
  }
  x11::ReportErrors();
}

}  // namespace

namespace x11 {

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

}  // namespace x11

// -----------------------------------------------------------------------------------------------
// Messages. The filter arguments of PeekMessageA are not applied: the program always asks for
// every message of every window.

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  if (msg == nullptr) {
    return FALSE;
  }
  TakeInEvents();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (x11::TakePosted(msg, remove)) {
    return TRUE;
  }
  if (x11::Connection() != nullptr && !AnyWindowCanBePainted() &&
      x11::WaitForEvents(x11::Connection(), kIdleWaitMs)) {
    TakeInEvents();
    if (x11::TakePosted(msg, remove)) {
      return TRUE;
    }
  }
  if (HWND__* window = WindowToPaint()) {
    *msg = MSG{};
    msg->hwnd = window;
    msg->message = WM_PAINT;
    msg->time = static_cast<DWORD>(x11::NowMilliseconds());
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
  HWND__* window = x11::FindLiveWindow(msg->hwnd);
  if (window == nullptr) {
    return 0;
  }
  return x11::Send(window, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  x11::Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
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
  HWND__* window = x11::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  if (window->NeedsPaint()) {
    x11::Send(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  HWND__* window = x11::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  window->invalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  HWND__* window = x11::FindLiveWindow(hwnd);
  if (window == nullptr) {
    return FALSE;
  }
  window->invalid = false;
  return TRUE;
}
