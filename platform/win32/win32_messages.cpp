// The message loop's PeekMessageA on Windows: the system's own, and a wait of up to 100 ms for
// input when nothing waits and none of the thread's windows can be painted (all minimised or
// hidden). A restore, a close or any other message ends the wait at once; a window that can be
// painted is never kept waiting.
#include "platform/win32.h"

// The system's call, under the name win32.h gives to ours.
#undef PeekMessageA

namespace {

constexpr DWORD kIdleWaitMs = 100;

BOOL CALLBACK NoteIfPaintable(HWND hwnd, LPARAM paintable) {
  if (IsWindowVisible(hwnd) && !IsIconic(hwnd)) {
    *reinterpret_cast<bool*>(paintable) = true;
    return FALSE;
  }
  return TRUE;
}

// Whether any top-level window of this thread is shown and not minimised.
bool AnyWindowPaintable() {
  bool paintable = false;
  EnumThreadWindows(GetCurrentThreadId(), NoteIfPaintable, reinterpret_cast<LPARAM>(&paintable));
  return paintable;
}

}  // namespace

BOOL PeekMessageOrSleep(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (PeekMessageA(msg, hwnd, filterMin, filterMax, removeFlags)) {
    return TRUE;
  }
  if (!AnyWindowPaintable()) {
    // Wakes for any message that arrives after the peek above, sent or posted.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleWaitMs, QS_ALLINPUT);
  }
  return FALSE;
}
