// MessageBoxA: the text goes to standard error, which is all there is when no window system
// answers, and the backend in use shows the box.
#include <cstdio>
#include <string>

#include "platform/common/window_system.h"
#include "platform/common/windows.h"

namespace {

constexpr UINT kIconMask = 0x000000F0;

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text != nullptr ? text : "";
  const std::string title = caption != nullptr ? caption : "Error";
  std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
  std::fflush(stderr);
  if (const platform::WindowSystem* system = platform::CurrentWindowSystem()) {
    system->messageBox(platform::FindLiveWindow(owner), body, title,
                       (type & kIconMask) == MB_ICONERROR);
  }
  return IDOK;
}
