/*
 * Plays the window system in memory. The platform functions write to one global state, most of
 * them logging their name there first, and answer from the fields a test has set beforehand.
 * Window messages reach the registered window procedure in two ways: creation, destruction and
 * UpdateWindow call it directly, while posted messages wait in a queue until PeekMessageA hands
 * them out and DispatchMessageA delivers them. RegisterClassA must run before CreateWindowExA,
 * because it supplies the procedure that creation calls.
 */
#include "fake_win32.h"

#include <cstdio>
#include <memory>

#include "offscreen_gl.h"

namespace fake {
namespace {

State g_state;
std::unique_ptr<OffscreenGl> g_context;
// Only the addresses of these bytes matter: they give distinct, non-null handles.
char g_windowRecord;
char g_dcRecord;
char g_moduleRecord;

void Record(const std::string& call) {
  g_state.calls.push_back(call);
}

LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return g_state.windowProc(Window(), message, wParam, lParam);
}

MSG Message(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  MSG msg = {};
  // A quit message belongs to no window, so DispatchMessageA drops it on its null handle.
  msg.hwnd = message == WM_QUIT ? nullptr : Window();
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return msg;
}

}  // namespace

State& Get() {
  return g_state;
}

void Reset() {
  // Destroys the context, so a handle still held from wglCreateContext dangles afterwards.
  g_context.reset();
  g_state = State();
}

HWND Window() {
  return reinterpret_cast<HWND>(&g_windowRecord);
}

int CountCalls(const std::string& prefix) {
  int count = 0;
  for (const std::string& call : g_state.calls) {
    // A prefix longer than the call does not match. "wglMakeCurrent" also counts "wglMakeCurrent
    // null", and an empty prefix counts every call.
    count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  }
  return count;
}

}  // namespace fake

using fake::g_state;

HINSTANCE GetModuleHandleA(LPCSTR) {
  return reinterpret_cast<HINSTANCE>(&fake::g_moduleRecord);
}

void OutputDebugStringA(LPCSTR text) {
  fake::Record("OutputDebugStringA");
  g_state.debugOutput += text;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  fake::Record("QueryPerformanceFrequency");
  *frequency = g_state.frequency;
  return TRUE;
}

BOOL QueryPerformanceCounter(int64_t* count) {
  fake::Record("QueryPerformanceCounter");
  // A set counter function wins over the queued readings. Readings 5 and 9 give 5, 9, 9 and so on,
  // since lastReading stays once the queue is empty.
  if (g_state.counter) {
    g_state.lastReading = g_state.counter();
  } else if (!g_state.counterReadings.empty()) {
    g_state.lastReading = g_state.counterReadings.front();
    g_state.counterReadings.pop_front();
  }
  *count = g_state.lastReading;
  return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  fake::Record("LoadCursorA");
  static char cursor;
  return reinterpret_cast<HCURSOR>(&cursor);
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  fake::Record("RegisterClassA");
  g_state.windowClass = *windowClass;
  // Stored even when registerResult is 0 and the registration reports failure.
  g_state.windowProc = windowClass->lpfnWndProc;
  return g_state.registerResult;
}

HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                     void*) {
  fake::Record("CreateWindowExA");
  if (g_state.createFails) {
    return nullptr;
  }
  g_state.windowExists = true;
  g_state.windowInvalid = true;
  // A creation handler's -1 destroys the window, and creation returns null.
  if (fake::Send(WM_CREATE, 0, 0) == -1) {
    DestroyWindow(fake::Window());
    return nullptr;
  }
  fake::Record("WM_SIZE");
  // Width goes in the low word and height in the high word: 640 by 480 arrives as 0x01E00280.
  fake::Send(
      WM_SIZE, 0,
      MAKELPARAM(static_cast<WORD>(g_state.clientWidth), static_cast<WORD>(g_state.clientHeight)));
  return fake::Window();
}

BOOL ShowWindow(HWND, int showCommand) {
  fake::Record("ShowWindow " + std::to_string(showCommand));
  return FALSE;
}

BOOL UpdateWindow(HWND) {
  fake::Record("UpdateWindow");
  if (g_state.windowInvalid) {
    fake::Send(WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL DestroyWindow(HWND) {
  fake::Record("DestroyWindow");
  // Sent while windowExists is still true, so the handler runs before the window counts as gone.
  fake::Send(WM_DESTROY, 0, 0);
  g_state.windowExists = false;
  return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  fake::Record("MessageBoxA");
  bool quitQueued = false;
  // Looks for a pending quit without removing it, so the message loop still receives it.
  for (const MSG& msg : g_state.queue) {
    quitQueued = quitQueued || msg.message == WM_QUIT;
  }
  g_state.boxes.push_back({owner, text, caption, type, quitQueued});
  return IDOK;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  if (!g_state.queue.empty()) {
    *msg = g_state.queue.front();
    if (removeFlags & PM_REMOVE) {
      g_state.queue.pop_front();
    }
    return TRUE;
  }
  // Paint comes only once the queue is empty, and is made afresh on each peek, even with
  // PM_REMOVE. It stops when ValidateRect clears the flag or the window goes.
  if (g_state.windowExists && g_state.windowInvalid) {
    *msg = fake::Message(WM_PAINT);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg->hwnd == nullptr || !g_state.windowExists) {
    return 0;
  }
  return g_state.windowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  fake::Record("PostQuitMessage " + std::to_string(exitCode));
  g_state.queue.push_back(fake::Message(WM_QUIT, static_cast<WPARAM>(exitCode)));
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    // Re-enters the window procedure with WM_DESTROY before returning.
    DestroyWindow(hwnd);
  } else if (message == WM_PAINT) {
    ValidateRect(hwnd, nullptr);
  }
  return 0;
}

BOOL InvalidateRect(HWND, const RECT*, BOOL) {
  g_state.windowInvalid = true;
  return TRUE;
}

BOOL ValidateRect(HWND, const RECT*) {
  fake::Record("ValidateRect");
  g_state.windowInvalid = false;
  return TRUE;
}

HDC GetDC(HWND) {
  fake::Record("GetDC");
  return reinterpret_cast<HDC>(&fake::g_dcRecord);
}

int GetDeviceCaps(HDC, int index) {
  fake::Record("GetDeviceCaps");
  return index == BITSPIXEL ? g_state.deviceBitsPerPixel : 0;
}

int ChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR* descriptor) {
  fake::Record("ChoosePixelFormat " + std::to_string(descriptor->cColorBits));
  g_state.descriptor = *descriptor;
  return g_state.chosenFormat;
}

BOOL SetPixelFormat(HDC, int format, const PIXELFORMATDESCRIPTOR*) {
  fake::Record("SetPixelFormat " + std::to_string(format));
  return format > 0 ? TRUE : FALSE;
}

BOOL SwapBuffers(HDC) {
  fake::Record("SwapBuffers");
  ++g_state.framesPresented;
  // Equality posts the close once: with 3, the third swap queues it and the fourth does not. The
  // default -1 never matches.
  if (g_state.framesPresented == g_state.closeAfterFrames) {
    g_state.queue.push_back(fake::Message(WM_CLOSE));
  }
  return TRUE;
}

HGLRC wglCreateContext(HDC) {
  fake::Record("wglCreateContext");
  if (g_state.contextFails) {
    return nullptr;
  }
  // One context is owned at a time; a further call destroys the previous one after building its
  // replacement.
  fake::g_context = std::make_unique<OffscreenGl>(g_state.clientWidth, g_state.clientHeight);
  return reinterpret_cast<HGLRC>(fake::g_context.get());
}

BOOL wglMakeCurrent(HDC, HGLRC hglrc) {
  fake::Record(hglrc == nullptr ? "wglMakeCurrent null" : "wglMakeCurrent");
  // Checked first, so releasing succeeds even when makeCurrentFails is set.
  if (hglrc == nullptr) {
    OffscreenGl::ReleaseCurrent();
  } else if (g_state.makeCurrentFails) {
    return FALSE;
  } else {
    reinterpret_cast<OffscreenGl*>(hglrc)->MakeCurrent();
  }
  return TRUE;
}

BOOL wglDeleteContext(HGLRC hglrc) {
  fake::Record(hglrc == nullptr ? "wglDeleteContext null" : "wglDeleteContext");
  // Compares addresses before freeing, so a null or already deleted handle is only recorded.
  if (hglrc != nullptr && reinterpret_cast<OffscreenGl*>(hglrc) == fake::g_context.get()) {
    fake::g_context.reset();
  }
  return TRUE;
}

namespace platform {

// The double is the whole window system: there is nothing to connect to.
bool ConnectWindowSystem() {
  return true;
}

}  // namespace platform
