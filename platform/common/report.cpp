// The layer's one error reporter.
#include "platform/common/report.h"

#include <cstdarg>
#include <cstdio>

namespace platform {

void Report(const char* subsystem, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  // Text beyond 1023 characters is cut, still null-terminated; the prefix and newline are added
  // later, so they survive a cut.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "%s: %s\n", subsystem, text);
  std::fflush(stderr);
}

}  // namespace platform
