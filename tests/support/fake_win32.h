// A recording double of the Win32-style platform layer, linked by tests in place of the real
// one. It records each call in order, lets a test choose results (a failed class registration,
// a missing window, a frozen counter), and runs a small message queue of its own. Rendering
// contexts are real: wglCreateContext makes an offscreen Mesa context.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace fake {

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  // A WM_QUIT already queued when the box opens: a modal loop ends on it at once, so the box
  // would vanish unseen.
  bool quitQueued;
};

struct State {
  // What happened, in order: one entry per platform call ("CreateWindowExA", "WM_SIZE 640x480").
  std::vector<std::string> calls;
  std::vector<MessageBoxCall> boxes;
  std::string debugOutput;

  // Results the test chooses.
  ATOM registerResult = 1;
  bool createFails = false;
  bool contextFails = false;
  bool makeCurrentFails = false;
  int deviceBitsPerPixel = 32;
  int chosenFormat = 1;
  int clientWidth = 640;
  int clientHeight = 480;
  // Post WM_CLOSE after this many presented frames (negative: never).
  int closeAfterFrames = -1;

  // The counter: a constant frequency, and readings served in order (the last one repeats);
  // or, when set, whatever counter() returns at each read.
  int64_t frequency = 1000;
  std::deque<int64_t> counterReadings;
  int64_t lastReading = 0;
  std::function<int64_t()> counter;

  // What the host last handed over: the window class, the pixel-format request.
  WNDCLASSA windowClass = {};
  PIXELFORMATDESCRIPTOR descriptor = {};

  // The message queue and the window.
  std::deque<MSG> queue;
  WNDPROC windowProc = nullptr;
  bool windowExists = false;
  bool windowInvalid = false;
  int framesPresented = 0;
};

// The double's state; Reset() returns it to its defaults.
State& Get();
void Reset();
// The handle the double gives its one window.
HWND Window();
// How many recorded calls start with prefix.
int CountCalls(const std::string& prefix);

}  // namespace fake
