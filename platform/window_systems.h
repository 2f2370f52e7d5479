// The choice of window system, made once when the program starts.
#pragma once

namespace platform {

// Connects to the first window system that answers, in order of preference, and uses it from
// then on. When none answers, each has said why in one line, and every window call fails.
bool ConnectWindowSystem();

}  // namespace platform
