// The frame clock: seconds since the start stamp and since the previous frame, from the
// high-resolution counter. Both are stored as floats; the delta is formed from the unrounded
// double quotient, so it carries the rounding error of the previous stored time.
#include "effect/effect.h"
#include "platform/win32.h"

int64_t g_counterFrequency;
int64_t g_startCount;
int64_t g_currentCount;
float g_time;
float g_frameDelta;

void StartFrameClock() {
  QueryPerformanceFrequency(&g_counterFrequency);
  QueryPerformanceCounter(&g_startCount);
}

void AdvanceFrameClock() {
  QueryPerformanceCounter(&g_currentCount);
  // Full 64-bit two's-complement difference, without signed-overflow trouble.
  const int64_t elapsed = static_cast<int64_t>(static_cast<uint64_t>(g_currentCount) -
                                               static_cast<uint64_t>(g_startCount));
  const float previousTime = g_time;
  if (g_counterFrequency <= 0) {
    // No usable counter: time stands still rather than dividing by zero.
    g_frameDelta = 0.0f;
    return;
  }
  // A true division each frame, at double precision (the SSE2 default on x86-64).
  const double seconds = static_cast<double>(elapsed) / static_cast<double>(g_counterFrequency);
  g_time = static_cast<float>(seconds);
  g_frameDelta = static_cast<float>(seconds - static_cast<double>(previousTime));
}
