// The integer scale a surface is drawn at: the compositor's preferred buffer scale where it
// sends one (wl_surface version 6), else the largest wl_output.scale of the outputs the
// surface is on, followed as the surface enters and leaves outputs and as their scales change.
// The windows and the message box each follow their surface with it.
#pragma once

#include <wayland-client.h>

#include <vector>

namespace wayland {

struct SurfaceScale {
  // Called once the scale has changed and wl_surface.set_buffer_scale has been sent: the
  // surface's next commit must carry a buffer made at the new scale.
  void (*changed)(void* user) = nullptr;
  void* user = nullptr;
  wl_surface* surface = nullptr;
  std::vector<wl_output*> outputs;  // the outputs the surface is on
  int preferred = 0;                // the compositor's preferred buffer scale, 0 until sent
  int current = 1;
};

// Listens to the surface's enter, leave and preferred-scale events, and to its outputs' scales,
// and keeps scale->current up to date until ForgetScale, called before the surface goes.
void FollowScale(wl_surface* surface, SurfaceScale* scale);
void ForgetScale(SurfaceScale* scale);

}  // namespace wayland
