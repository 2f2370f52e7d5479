// The window systems this build can speak, in the order they are tried. A backend plugs in
// with a table of its calls (platform/common/window_system.h) and a line here.
#include "platform/window_systems.h"

#include "platform/common/window_system.h"
#include "platform/x11/x11_backend.h"

namespace {

const platform::WindowSystem* const kWindowSystems[] = {&x11::kWindowSystem};

}  // namespace

namespace platform {

bool ConnectWindowSystem() {
  if (CurrentWindowSystem() != nullptr) {
    return true;
  }
  for (const WindowSystem* system : kWindowSystems) {
    if (system->connect()) {
      UseWindowSystem(system);
      return true;
    }
  }
  return false;
}

}  // namespace platform
