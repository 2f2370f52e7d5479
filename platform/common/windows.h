// The window records as the host sees them, shared by every backend: procedure, class, title,
// the size asked for and the client size, and whether the window is shown, minimised, hidden
// by the window system, invalid or destroyed. What a window system keeps of its own hangs on
// the record as `native`, which only that backend looks inside.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

// The device context: one per window (the program's class asks for a private one).
struct HDC__ {
  HWND owner = nullptr;
  int pixelFormat = 0;  // 0 until set; then the backend's number for it, from 1
};

struct HWND__ {
  WNDPROC procedure = nullptr;
  std::string className;
  std::string title;
  HCURSOR cursor = nullptr;
  // As asked for: the position (when placed) and the outer size, frame included.
  int x = 0;
  int y = 0;
  bool placed = false;  // the caller gave a position; otherwise the window system chooses
  int outerWidth = 0;
  int outerHeight = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;    // shown with ShowWindow
  bool hidden = false;     // shown, but the window system shows none of it (unmapped, say)
  bool minimised = false;  // told so with WM_SIZE SIZE_MINIMIZED, and not restored since
  bool invalid = true;
  bool destroying = false;
  bool destroyed = false;
  HDC__ dc;
  void* native = nullptr;  // the backend's own record of the window

  // A window with no client area on screen gets no paint.
  bool CanBePainted() const { return !destroyed && visible && !hidden && !minimised; }
  bool NeedsPaint() const { return CanBePainted() && invalid; }
};

namespace platform {

// Every window ever made, in the order made; each keeps its record, so a stale handle is still
// recognised as ours.
const std::vector<std::unique_ptr<HWND__>>& Windows();

// The record behind a handle given out for a window not destroyed yet, or null for anything
// else.
HWND__* FindLiveWindow(HWND hwnd);

// The live window whose device context this is, or null for anything else.
HWND__* FindWindowOfDc(HDC hdc);

// Calls the window's procedure.
LRESULT Send(HWND__* window, UINT message, WPARAM wParam, LPARAM lParam);

// The client size as WM_SIZE carries it.
LPARAM ClientSizeParam(const HWND__* window);

// What backends report: the window became minimised or was restored (WM_SIZE, and a paint on
// restore); the window system gave it a new client size (WM_SIZE unless minimised, when the
// size is told on restore); the window system destroyed it (WM_DESTROY, and the record ends).
void SetMinimised(HWND__* window, bool minimised);
void SetClientSize(HWND__* window, int width, int height);
void EndWindow(HWND__* window, bool destroyedBySystem);

// The arrow of LoadCursorA, for backends that show it.
bool IsArrowCursor(HCURSOR cursor);

// The program's class for the window system (WM_CLASS, an app id): its first window class's
// name, else its own name capitalised.
std::string ProgramClass();

}  // namespace platform
