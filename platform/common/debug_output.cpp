// Debugger output and the module handle. On Linux the debugger's channel is standard error.
#include <cstdio>

#include "platform/win32.h"

void OutputDebugStringA(LPCSTR text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

HINSTANCE GetModuleHandleA(LPCSTR moduleName) {
  // Only the program's own module is asked for; any stable non-null value serves as its handle.
  static char module;
  return moduleName == nullptr ? reinterpret_cast<HINSTANCE>(&module) : nullptr;
}
