// The high-resolution counter over the monotonic clock: nanoseconds, 1e9 ticks a second; and
// the layer's own milliseconds on the same clock.
#include <time.h>

#include "platform/common/clock.h"
#include "platform/win32.h"

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  *frequency = kNanosecondsPerSecond;
  return TRUE;
}

BOOL QueryPerformanceCounter(int64_t* count) {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    *count = 0;
    return FALSE;
  }
  *count = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
  return TRUE;
}

namespace platform {

int64_t NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace platform
