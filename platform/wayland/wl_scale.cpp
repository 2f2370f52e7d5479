// A surface's buffer scale from what the compositor tells it: enter and leave an output (whose
// scale wl_display keeps, and says when it changes), and, from wl_surface version 6, the scale
// it prefers.
#include "platform/wayland/wl_scale.h"

#include <algorithm>

#include "platform/wayland/wl_display.h"

namespace {

// The surfaces followed, for the outputs' scale changes.
std::vector<wayland::SurfaceScale*> g_followed;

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

void Update(wayland::SurfaceScale* scale) {
  const int wanted = WantedScale(*scale);
  if (wanted == scale->current) {
    return;
  }
  scale->current = wanted;
  // Takes effect with the next commit, whose buffer the owner makes at the new size.
  wl_surface_set_buffer_scale(scale->surface, wanted);
  if (scale->changed != nullptr) {
    scale->changed(scale->user);
  }
}

void OnEnterOutput(void* data, wl_surface*, wl_output* output) {
  ScaleOf(data)->outputs.push_back(output);
  Update(ScaleOf(data));
}

void OnLeaveOutput(void* data, wl_surface*, wl_output* output) {
  std::vector<wl_output*>& outputs = ScaleOf(data)->outputs;
  outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
  Update(ScaleOf(data));
}

// An output whose scale changed under the surfaces on it: no enter or leave says so.
void OnOutputScale(const wl_output* output) {
  for (wayland::SurfaceScale* scale : g_followed) {
    const std::vector<wl_output*>& outputs = scale->outputs;
    if (std::find(outputs.begin(), outputs.end(), output) != outputs.end()) {
      Update(scale);
    }
  }
}

#if defined(WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION)
void OnPreferredScale(void* data, wl_surface*, int32_t preferred) {
  ScaleOf(data)->preferred = preferred > 0 ? preferred : 0;
  Update(ScaleOf(data));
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
  scale->surface = surface;
  wl_surface_add_listener(surface, &kSurfaceListener, scale);
  g_followed.push_back(scale);
  SetOutputScaleHandler(OnOutputScale);
}

void ForgetScale(SurfaceScale* scale) {
  g_followed.erase(std::remove(g_followed.begin(), g_followed.end(), scale), g_followed.end());
}

}  // namespace wayland
