// The layer's one error reporter: a line on standard error, prefixed with the subsystem that
// speaks ("X11", "GLX", "Wayland").
#pragma once

namespace platform {

void Report(const char* subsystem, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
