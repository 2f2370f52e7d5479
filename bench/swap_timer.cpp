// An LD_PRELOAD library that times a program's presented frames: it stands in for
// glXSwapBuffers and eglSwapBuffers (X11 and Wayland), forwards each call to the real one and
// notes when it returned.
//
// Built with SWAP_TIMER_BY_HANDLE (libswap_timer_by_handle.so), it also stands in front of
// dlsym, so that a program that loads libGL itself and looks glXSwapBuffers up by handle
// (Wine's opengl32 does) gets the stand-in too. That build is for such programs only: through
// it, another library's dlsym(RTLD_NEXT, ...) searches from this one instead of from itself,
// which breaks a second preloaded wrapper.
//
// Environment:
//   SWAP_TIMER_OUT     the file the results go to, written once (through a rename, so a reader
//                      never sees half of it) when the last counted swap returns
//   SWAP_TIMER_SKIP    swaps left out of the frame rate, so start-up does not count (default 60,
//                      at least 1)
//   SWAP_TIMER_FRAMES  swaps the frame rate is taken over, after the skipped ones (default 3000)
//   SWAP_TIMER_COUNT   a file that always holds the number of swaps so far, for a script that
//                      waits for a given frame (rewritten in place after every swap)
//   SWAP_TIMER_T0      the process's start on CLOCK_MONOTONIC in nanoseconds, as bench_launch
//                      sets it just before exec; without it, the library's load stands in
//
// The results are key=value lines: first_swap_ms, fps, frames, vmhwm_kb (peak resident memory
// when the file is written).
#include <EGL/egl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using SwapBuffersFn = void (*)(Display*, GLXDrawable);
using EglSwapBuffersFn = EGLBoolean (*)(EGLDisplay, EGLSurface);

int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

struct Timing {
  const char* out = nullptr;
  long skip = 60;
  long frames = 3000;
  int64_t start = 0;
  long swaps = 0;
  int64_t firstSwap = 0;
  int64_t rateStart = 0;
  int countFd = -1;
};
Timing g_timing;

__attribute__((constructor)) void ReadSettings() {
  g_timing.out = std::getenv("SWAP_TIMER_OUT");
  // The rate is measured from a swap, so at least the first one is left out.
  g_timing.skip = std::max(1L, EnvNumber("SWAP_TIMER_SKIP", 60));
  g_timing.frames = EnvNumber("SWAP_TIMER_FRAMES", 3000);
  if (const char* count = std::getenv("SWAP_TIMER_COUNT")) {
    g_timing.countFd = open(count, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  const char* start = std::getenv("SWAP_TIMER_T0");
  g_timing.start = start != nullptr ? std::strtoll(start, nullptr, 10) : NowNs();
}

long PeakResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return -1;
  }
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kb = std::strtol(line + 6, nullptr, 10);
    }
  }
  std::fclose(status);
  return kb;
}

void WriteResults(int64_t lastSwap) {
  if (g_timing.out == nullptr) {
    return;
  }
  const std::string part = std::string(g_timing.out) + ".part";
  FILE* file = std::fopen(part.c_str(), "w");
  if (file == nullptr) {
    return;
  }
  const double seconds = static_cast<double>(lastSwap - g_timing.rateStart) / 1e9;
  std::fprintf(file, "first_swap_ms=%.3f\nfps=%.2f\nframes=%ld\nvmhwm_kb=%ld\n",
               static_cast<double>(g_timing.firstSwap - g_timing.start) / 1e6,
               seconds > 0 ? static_cast<double>(g_timing.frames) / seconds : 0.0, g_timing.frames,
               PeakResidentKb());
  std::fclose(file);
  std::rename(part.c_str(), g_timing.out);
}

// The real glXSwapBuffers as a lookup by handle found it, before the stand-in was handed out.
SwapBuffersFn g_swapByHandle = nullptr;

// glibc's own dlsym, called from here, so that RTLD_NEXT searches from this library.
void* RealDlsym(void* handle, const char* name) {
  using DlsymFn = void* (*)(void*, const char*);
  static DlsymFn real = [] {
    auto found = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
    return found != nullptr ? found
                            : reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
  }();
  return real(handle, name);
}

void NoteSwap() {
  const int64_t now = NowNs();
  const long swap = ++g_timing.swaps;
  if (swap == 1) {
    g_timing.firstSwap = now;
  }
  // The rate counts the frames presented after swap number skip, up to and including the
  // last one.
  if (swap == g_timing.skip) {
    g_timing.rateStart = now;
  }
  if (swap == g_timing.skip + g_timing.frames) {
    WriteResults(now);
  }
  if (g_timing.countFd >= 0) {
    // Fixed width, so each rewrite covers the last one whole.
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%012ld\n", swap);
    if (pwrite(g_timing.countFd, text, static_cast<size_t>(length), 0) != length) {
      close(g_timing.countFd);
      g_timing.countFd = -1;
    }
  }
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  static SwapBuffersFn linked =
      reinterpret_cast<SwapBuffersFn>(RealDlsym(RTLD_NEXT, "glXSwapBuffers"));
  SwapBuffersFn real = g_swapByHandle != nullptr ? g_swapByHandle : linked;
  if (real != nullptr) {
    real(display, drawable);
  }
  NoteSwap();
}

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
  static EglSwapBuffersFn real =
      reinterpret_cast<EglSwapBuffersFn>(RealDlsym(RTLD_NEXT, "eglSwapBuffers"));
  const EGLBoolean swapped = real != nullptr ? real(display, surface) : EGL_FALSE;
  NoteSwap();
  return swapped;
}

#if defined(SWAP_TIMER_BY_HANDLE)

namespace {

// The real glXGetProcAddressARB as a lookup by handle found it.
using GetProcAddressFn = void (*(*)(const GLubyte*))();
GetProcAddressFn g_getProcAddressByHandle = nullptr;

void (*StandInFor(const char* name, void (*found)()))();

// glXGetProcAddressARB as a program that looked it up by handle gets it: the real one, with
// glXSwapBuffers answered by the stand-in.
void (*GetProcAddressStandIn(const GLubyte* name))() {
  void (*found)() = g_getProcAddressByHandle(name);
  return StandInFor(reinterpret_cast<const char*>(name), found);
}

// What a lookup by handle hands out for a call it found: the stand-in for glXSwapBuffers and
// for the call that finds it, the call itself for anything else.
void (*StandInFor(const char* name, void (*found)()))() {
  if (found == nullptr) {
    return nullptr;
  }
  if (std::strcmp(name, "glXSwapBuffers") == 0 &&
      found != reinterpret_cast<void (*)()>(&glXSwapBuffers)) {
    g_swapByHandle = reinterpret_cast<SwapBuffersFn>(found);
    return reinterpret_cast<void (*)()>(&glXSwapBuffers);
  }
  if ((std::strcmp(name, "glXGetProcAddressARB") == 0 ||
       std::strcmp(name, "glXGetProcAddress") == 0) &&
      found != reinterpret_cast<void (*)()>(&GetProcAddressStandIn)) {
    g_getProcAddressByHandle = reinterpret_cast<GetProcAddressFn>(found);
    return reinterpret_cast<void (*)()>(&GetProcAddressStandIn);
  }
  return found;
}

}  // namespace

// A lookup by handle searches that library and what it needs, never this preloaded one, so it
// is answered here: glibc's own dlsym finds the real call, and StandInFor picks what the
// caller gets. (Wine's opengl32 looks up glXGetProcAddressARB so, and glXSwapBuffers through
// it.)
extern "C" void* dlsym(void* handle, const char* name) {
  return reinterpret_cast<void*>(
      StandInFor(name, reinterpret_cast<void (*)()>(RealDlsym(handle, name))));
}

#endif  // defined(SWAP_TIMER_BY_HANDLE)
