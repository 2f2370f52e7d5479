// The Wayland backend's connection: the process's one wl_display, the globals it binds from
// the registry (the outputs with their scales among them), the compositor's pings, and taking in
// and waiting for events. Losing the compositor ends the process with one line and status 1. The
// window and EGL files stand on it; it calls neither.
#pragma once

#include <wayland-client.h>

struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace wayland {

// Opens the connection and binds the globals, once; false when no compositor answers or it
// lacks what a window needs (wl_compositor, xdg_wm_base). The reason is kept for
// ReportRefusal.
bool Connect();
void ReportRefusal();

// The connection and its globals; null before Connect succeeds. The decoration manager is
// null when the compositor offers none.
wl_display* Connection();
wl_compositor* Compositor();
xdg_wm_base* WindowManagerBase();
zxdg_decoration_manager_v1* DecorationManager();

// Shared memory for buffers drawn by the program itself, and the first seat with what it has
// (WL_SEAT_CAPABILITY_POINTER, _KEYBOARD); null and 0 when the compositor offers none.
wl_shm* SharedMemory();
wl_seat* Seat();
uint32_t SeatCapabilities();

// The scale an output's compositor draws it at (wl_output.scale), 1 for an output not known.
int OutputScale(const wl_output* output);

// The one handler called with an output whose scale has changed while the program runs, or
// that has gone (its scale is 1 from then on).
void SetOutputScaleHandler(void (*handler)(const wl_output* output));

// Dispatches what the compositor has sent, without waiting; reads whatever is already on
// the socket first.
void TakeInEvents();

// Flushes what is queued for the compositor and waits up to timeoutMs for it to send more;
// false on timeout. Dispatches nothing.
bool WaitForEvents(int timeoutMs);

// Sends what is queued and waits until the compositor has handled it and every event it sent
// meanwhile has been dispatched.
void Roundtrip();

// After a call that may have failed on the connection: a connection in error ends the
// process.
void CheckConnection();

}  // namespace wayland
