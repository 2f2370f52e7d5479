// Process start-up: makes sure the standard descriptors are open, checks the floating-point
// environment, chooses the window system, calls WinMain the way a windowed program's runtime
// does, and ends through exit() so that the static objects (the sprite texture among them) are
// destroyed after WinMain has returned.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32.h"
#include "platform/window_systems.h"

namespace {

// The effect needs every operation at double precision, rounding to nearest, with denormals
// kept. On x86-64 the arithmetic is SSE2, where each double operation rounds to double: the
// control register only has to hold round-to-nearest with flush-to-zero and denormals-are-zero
// off, which is its default. On i386 the x87 unit is also set to a 53-bit significand.
#if defined(__x86_64__)
static_assert(FLT_EVAL_METHOD == 0, "SSE2 arithmetic rounds each operation to its type");
#endif

bool SetDoublePrecision() {
#if defined(__i386__)
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0F00u) | 0x0200u);  // 53 bits, nearest
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
#if defined(__x86_64__) || defined(__SSE2__)
  constexpr unsigned kFlushToZero = 1u << 15;
  constexpr unsigned kDenormalsAreZero = 1u << 6;
  unsigned mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr &= ~(kFlushToZero | kDenormalsAreZero);
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
  return std::fesetround(FE_TONEAREST) == 0 && std::fegetround() == FE_TONEAREST;
}

// A launcher may start the program with a standard descriptor closed. The next file or
// connection opened would take its number, and what is written to standard error (or read from
// standard input) would go to it: the X connection on descriptor 2 gets the debug line and the
// program blocks. Each closed one is opened on /dev/null, lowest first, so that open() hands
// out exactly that number. No static object opens anything before main runs.
bool OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      return false;
    }
  }
  return true;
}

// The command line behind the program's name, arguments joined by single blanks.
std::string CommandLineTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      tail += ' ';
    }
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OpenStandardDescriptors()) {
    return 1;  // no /dev/null: nowhere safe to say so either
  }
  if (!SetDoublePrecision()) {
    std::fputs("smoke: cannot set double-precision, round-to-nearest arithmetic\n", stderr);
    return 1;
  }
  // When no window system answers, the window calls fail and WinMain says so as it always does.
  platform::ConnectWindowSystem();
  std::string tail = CommandLineTail(argc, argv);
  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, tail.data(), SW_SHOWDEFAULT);
  std::exit(result);
}
