// The high-resolution counter on Windows: the system's own, read into the plain 64-bit integers
// the frame clock keeps. A failed call reads as zero (the frame clock takes a zero frequency
// as no counter), never as whatever the stack held.
#include "platform/win32.h"

static_assert(sizeof(LARGE_INTEGER) == sizeof(int64_t), "a LARGE_INTEGER is one 64-bit count");

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  LARGE_INTEGER value = {};
  const BOOL ok = QueryPerformanceFrequency(&value);
  *frequency = value.QuadPart;
  return ok;
}

BOOL QueryPerformanceCounter(int64_t* count) {
  LARGE_INTEGER value = {};
  const BOOL ok = QueryPerformanceCounter(&value);
  *count = value.QuadPart;
  return ok;
}
