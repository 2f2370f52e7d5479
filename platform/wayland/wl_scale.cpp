// A surface's buffer scale from what the compositor tells it: enter and leave an output (whose
// scale wl_display keeps), and, from wl_surface version 6, the scale it prefers.
#include "platform/wayland/wl_scale.h"

#include <algorithm>

#include "platform/wayland/wl_display.h"

namespace {

wayland::SurfaceScale* ScaleOf(void* data) {
  return static_cast<wayland::SurfaceScale*>(data);
}

// The compositor's preference where it says one; else the largest scale of the outputs the
// surface is on, so it is sharp on each; on none, the scale it had.
int WantedScale(const wayland::SurfaceScale& scale) {
  if (scale.preferred > 0) {
    return scale.preferred;
  }
  if (scale.outputs.empty()) {
    return scale.current;
  }
  int wanted = 1;
  for (const wl_output* output : scale.outputs) {
    wanted = std::max(wanted, wayland::OutputScale(output));
  }
  return wanted;
}

void Update(wl_surface* surface, wayland::SurfaceScale* scale) {
  const int wanted = WantedScale(*scale);
  if (wanted == scale->current) {
    return;
  }
  scale->current = wanted;
  // Takes effect with the next commit, whose buffer the owner makes at the new size.
  wl_surface_set_buffer_scale(surface, wanted);
  if (scale->changed != nullptr) {
    scale->changed(scale->user);
  }
}

void OnEnterOutput(void* data, wl_surface* surface, wl_output* output) {
  ScaleOf(data)->outputs.push_back(output);
  Update(surface, ScaleOf(data));
}

void OnLeaveOutput(void* data, wl_surface* surface, wl_output* output) {
  std::vector<wl_output*>& outputs = ScaleOf(data)->outputs;
  outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
  Update(surface, ScaleOf(data));
}

#if defined(WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION)
void OnPreferredScale(void* data, wl_surface* surface, int32_t preferred) {
  ScaleOf(data)->preferred = preferred > 0 ? preferred : 0;
  Update(surface, ScaleOf(data));
}

// The buffer is always drawn upright.
void OnPreferredTransform(void*, wl_surface*, uint32_t) {}

const wl_surface_listener kSurfaceListener = {OnEnterOutput, OnLeaveOutput, OnPreferredScale,
                                              OnPreferredTransform};
#else
const wl_surface_listener kSurfaceListener = {OnEnterOutput, OnLeaveOutput};
#endif

}  // namespace

namespace wayland {

void FollowScale(wl_surface* surface, SurfaceScale* scale) {
  wl_surface_add_listener(surface, &kSurfaceListener, scale);
}

}  // namespace wayland
