// Milliseconds on the monotonic clock: message times and the layer's bounded waits.
#pragma once

#include <cstdint>

namespace platform {

int64_t NowMilliseconds();

}  // namespace platform
