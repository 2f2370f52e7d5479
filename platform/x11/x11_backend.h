// The X11 backend's table of calls, for the choice of window system.
#pragma once

#include "platform/common/window_system.h"

namespace x11 {

extern const platform::WindowSystem kWindowSystem;

}  // namespace x11
