// An LD_PRELOAD library that notes every viewport a program sets: it stands in for glViewport,
// forwards each call to the real one and appends "WIDTH HEIGHT" as a line to the file named by
// VIEWPORT_LOG. The viewport follows each WM_SIZE the window procedure gets, so the file is the
// program's own record of the client sizes (and minimises) its window layer told it about.
#include <GL/gl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using ViewportFn = void (*)(GLint, GLint, GLsizei, GLsizei);

int OpenLog() {
  const char* path = std::getenv("VIEWPORT_LOG");
  return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
}

}  // namespace

extern "C" void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  static ViewportFn real = reinterpret_cast<ViewportFn>(dlsym(RTLD_NEXT, "glViewport"));
  static int log = OpenLog();
  if (real != nullptr) {
    real(x, y, width, height);
  }
  if (log >= 0) {
    // One write per line, so a reader never sees half of one.
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%d %d\n", width, height);
    if (write(log, line, static_cast<size_t>(length)) != length) {
      close(log);
      log = -1;
    }
  }
}
