// The window systems this build can speak, in the order they are tried: Wayland first, when
// the build has it, so that a Wayland session gets a native client rather than one through
// Xwayland; then X11. A backend plugs in with a table of its calls
// (platform/common/window_system.h) and a line here.
#include "platform/window_systems.h"

#include "platform/common/window_system.h"
#include "platform/x11/x11_backend.h"
#if defined(SMOKE_WAYLAND)
#include "platform/wayland/wl_backend.h"
#endif

namespace {

const platform::WindowSystem* const kWindowSystems[] = {
#if defined(SMOKE_WAYLAND)
    &wayland::kWindowSystem,
#endif
    &x11::kWindowSystem,
};

// No system answered: those that kept their reason until now say it.
void ReportRefusals() {
  for (const platform::WindowSystem* system : kWindowSystems) {
    if (system->reportRefusal != nullptr) {
      system->reportRefusal();
    }
  }
}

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
  ReportRefusals();
  return false;
}

}  // namespace platform
