// Process start-up on Windows: the C runtime's own start for a windowed program calls WinMain
// and ends through exit() with its result. The one thing added here is the floating-point
// set-up, made while the runtime runs the static constructors and before any other of them.
#include <float.h>
#include <xmmintrin.h>

#include "platform/win32.h"

namespace {

// The effect needs every operation at double precision, rounding to nearest, with denormals
// kept. The arithmetic is SSE2 (on 32-bit Windows too, see the build), where each double
// operation rounds to double; the x87 unit, which the runtime still uses for some library
// calls on 32-bit Windows, is set to a 53-bit significand as well.
constexpr unsigned kMxcsrRounding = 3u << 13;
constexpr unsigned kMxcsrFlushToZero = 1u << 15;
constexpr unsigned kMxcsrDenormalsAreZero = 1u << 6;

bool SetDoublePrecision() {
  unsigned int control = 0;
#if defined(__i386__)
  if (_controlfp_s(&control, _PC_53, _MCW_PC) != 0 || (control & _MCW_PC) != _PC_53) {
    return false;
  }
#endif
  if (_controlfp_s(&control, _RC_NEAR | _DN_SAVE, _MCW_RC | _MCW_DN) != 0 ||
      (control & (_MCW_RC | _MCW_DN)) != (_RC_NEAR | _DN_SAVE)) {
    return false;
  }
  // The runtime's control word covers the SSE unit as well; set its register directly all the
  // same, so nothing rests on how the runtime maps one onto the other.
  constexpr unsigned kMxcsrModes = kMxcsrRounding | kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
  _mm_setcsr(_mm_getcsr() & ~kMxcsrModes);
  return (_mm_getcsr() & kMxcsrModes) == 0;
}

// Runs before the default-priority constructors, the sprite texture's among them. A failure
// ends the program as the host's own start-up failures do: the "Fatal Blow" box, then status 1.
__attribute__((constructor(101))) void StartUp() {
  if (!SetDoublePrecision()) {
    OutputDebugStringA("smoke: cannot set double-precision, round-to-nearest arithmetic\n");
    MessageBoxA(nullptr, "Failed to set up double-precision, round-to-nearest arithmetic.",
                "Fatal Blow", MB_OK | MB_ICONERROR);
    ExitProcess(1);
  }
}

}  // namespace
