// The window system in use: chosen once at start-up, then asked by every shared call.
#include "platform/common/window_system.h"

namespace {

const platform::WindowSystem* g_system = nullptr;

}  // namespace

namespace platform {

const WindowSystem* CurrentWindowSystem() {
  return g_system;
}

void UseWindowSystem(const WindowSystem* system) {
  g_system = system;
}

}  // namespace platform
