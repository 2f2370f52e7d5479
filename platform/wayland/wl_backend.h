// The Wayland backend's table of calls, for the choice of window system.
#pragma once

#include "platform/common/window_system.h"

namespace wayland {

extern const platform::WindowSystem kWindowSystem;

}  // namespace wayland
