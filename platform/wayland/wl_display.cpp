// The connection over libwayland-client: opening it once with the globals a window needs,
// answering pings, reading and dispatching events with a bounded wait, and the one way out
// when the compositor goes away.
#include "platform/wayland/wl_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/clock.h"
#include "platform/common/report.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

wl_display* g_display = nullptr;
wl_registry* g_registry = nullptr;
wl_compositor* g_compositor = nullptr;
xdg_wm_base* g_wmBase = nullptr;
zxdg_decoration_manager_v1* g_decorations = nullptr;
wl_shm* g_shm = nullptr;
wl_seat* g_seat = nullptr;
uint32_t g_seatCapabilities = 0;
std::string g_refusal;

struct Output {
  wl_output* output;
  uint32_t name;
  int scale;
  int pendingScale;  // applied with the output's done event
};
std::vector<Output> g_outputs;
void (*g_outputScaleHandler)(const wl_output*) = nullptr;

void TellScaleChanged(const wl_output* output) {
  if (g_outputScaleHandler != nullptr) {
    g_outputScaleHandler(output);
  }
}

// wl_surface.set_buffer_scale and the rest of what the windows use came with version 4;
// version 6 adds the compositor's preferred buffer scale, where the headers know it.
#if defined(WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION)
constexpr uint32_t kCompositorVersion = 6;
#else
constexpr uint32_t kCompositorVersion = 4;
#endif

// wl_output.scale and done came with version 2.
constexpr uint32_t kOutputVersion = 2;

Output* FindOutput(const wl_output* output) {
  for (Output& known : g_outputs) {
    if (known.output == output) {
      return &known;
    }
  }
  return nullptr;
}

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}

void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}

void OnOutputDone(void*, wl_output* output) {
  Output* known = FindOutput(output);
  if (known != nullptr && known->scale != known->pendingScale) {
    known->scale = known->pendingScale;
    TellScaleChanged(output);
  }
}

void OnOutputScale(void*, wl_output* output, int32_t scale) {
  if (Output* known = FindOutput(output)) {
    known->pendingScale = scale > 0 ? scale : 1;
  }
}

#if defined(WL_OUTPUT_NAME_SINCE_VERSION)
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};
#else
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale};
#endif

// Pointer and keyboard events up to version 4 (repeat_info): the listeners hold those.
constexpr uint32_t kSeatVersion = 4;

void OnSeatCapabilities(void*, wl_seat*, uint32_t capabilities) {
  g_seatCapabilities = capabilities;
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

void* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
           uint32_t wanted) {
  return wl_registry_bind(
      registry, name, interface,
      std::min(offered, std::min(wanted, static_cast<uint32_t>(interface->version))));
}

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && g_compositor == nullptr) {
    g_compositor = static_cast<wl_compositor*>(
        Bind(registry, name, &wl_compositor_interface, version, kCompositorVersion));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && g_wmBase == nullptr) {
    g_wmBase = static_cast<xdg_wm_base*>(
        Bind(registry, name, &xdg_wm_base_interface, version, UINT32_MAX));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && g_shm == nullptr) {
    g_shm = static_cast<wl_shm*>(Bind(registry, name, &wl_shm_interface, version, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && g_seat == nullptr &&
             version >= 2) {
    g_seat = static_cast<wl_seat*>(Bind(registry, name, &wl_seat_interface, version, kSeatVersion));
    wl_seat_add_listener(g_seat, &kSeatListener, nullptr);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= kOutputVersion) {
    auto* output = static_cast<wl_output*>(
        Bind(registry, name, &wl_output_interface, version, kOutputVersion));
    g_outputs.push_back({output, name, 1, 1});
    wl_output_add_listener(output, &kOutputListener, nullptr);
  } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0 &&
             g_decorations == nullptr) {
    g_decorations = static_cast<zxdg_decoration_manager_v1*>(
        Bind(registry, name, &zxdg_decoration_manager_v1_interface, version, 1));
  }
}

// Of the globals bound here only outputs come and go while the compositor runs; a window that
// still lists one that went counts it at scale 1.
void OnGlobalRemoved(void*, wl_registry*, uint32_t name) {
  for (auto output = g_outputs.begin(); output != g_outputs.end(); ++output) {
    if (output->name == name) {
      wl_output* gone = output->output;
      g_outputs.erase(output);
      TellScaleChanged(gone);
      wl_output_destroy(gone);
      return;
    }
  }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

// A compositor that gets no pong takes the client for hung.
void OnPing(void*, xdg_wm_base* base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

bool Refuse(const std::string& reason) {
  g_refusal = reason;
  return false;
}

// Why wl_display_connect found no compositor, from the variables it reads.
std::string NoCompositorReason(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (name[0] != '/' && (runtime == nullptr || runtime[0] == '\0')) {
    return "no compositor (XDG_RUNTIME_DIR is not set)";
  }
  const std::string path = name[0] == '/' ? name : std::string(runtime) + "/" + name;
  return "no compositor at \"" + path + "\"";
}

// Nothing can be drawn without the compositor: the process ends at once, with one line, and
// without unwinding into calls that would only fail again.
[[noreturn]] void EndOnConnectionError() {
  if (wl_display_get_error(g_display) == EPROTO) {
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(g_display, &interface, &id);
    platform::Report("Wayland", "the compositor ended the connection: protocol error %u on %s@%u",
                     code, interface != nullptr ? interface->name : "an object", id);
  } else {
    platform::Report("Wayland", "connection to the compositor was lost");
  }
  _exit(1);
}

void DispatchPending() {
  if (wl_display_dispatch_pending(g_display) < 0) {
    EndOnConnectionError();
  }
}

// A full socket buffer (EAGAIN) only means the rest goes with the next flush.
void Flush() {
  if (wl_display_flush(g_display) < 0 && errno != EAGAIN) {
    EndOnConnectionError();
  }
}

// Waits up to timeoutMs for the socket to be readable, through signals.
bool PollReadable(int timeoutMs) {
  pollfd socket = {wl_display_get_fd(g_display), POLLIN, 0};
  const int64_t deadline = platform::NowMilliseconds() + timeoutMs;
  for (;;) {
    const int64_t left = std::max<int64_t>(0, deadline - platform::NowMilliseconds());
    const int result = poll(&socket, 1, static_cast<int>(left));
    if (result >= 0 || errno != EINTR) {
      return result > 0;
    }
  }
}

// Reads what the socket holds into the queue once it is readable within timeoutMs; false when
// nothing came. Events already queued count as something, and are left for the dispatch.
bool ReadEvents(int timeoutMs) {
  if (wl_display_prepare_read(g_display) != 0) {
    return true;
  }
  Flush();
  if (!PollReadable(timeoutMs)) {
    wl_display_cancel_read(g_display);
    return false;
  }
  if (wl_display_read_events(g_display) < 0) {
    EndOnConnectionError();
  }
  return true;
}

}  // namespace

namespace wayland {

bool Connect() {
  static bool tried = false;
  if (g_display != nullptr || tried) {
    return g_display != nullptr;
  }
  tried = true;
  // A session names its compositor; wayland-0 is not guessed, so that an X11 session with a
  // compositor's socket left in its runtime folder stays an X11 client.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  const bool named = name != nullptr && name[0] != '\0';
  if (!named && (socket == nullptr || socket[0] == '\0')) {
    return Refuse("no compositor (WAYLAND_DISPLAY is not set)");
  }
  g_display = wl_display_connect(nullptr);
  if (g_display == nullptr) {
    return Refuse(named ? NoCompositorReason(name) : "no compositor on WAYLAND_SOCKET");
  }
  g_registry = wl_display_get_registry(g_display);
  wl_registry_add_listener(g_registry, &kRegistryListener, nullptr);
  if (wl_display_roundtrip(g_display) < 0) {
    EndOnConnectionError();
  }
  if (g_compositor == nullptr || g_wmBase == nullptr) {
    wl_display_disconnect(g_display);
    g_display = nullptr;
    return Refuse("the compositor offers no xdg-shell toplevel windows");
  }
  xdg_wm_base_add_listener(g_wmBase, &kWmBaseListener, nullptr);
  // The outputs bound above send their scales now.
  Roundtrip();
  return true;
}

// Said once, as the connection is tried once.
void ReportRefusal() {
  if (!g_refusal.empty()) {
    platform::Report("Wayland", "%s", g_refusal.c_str());
    g_refusal.clear();
  }
}

wl_display* Connection() {
  return g_display;
}

wl_compositor* Compositor() {
  return g_compositor;
}

xdg_wm_base* WindowManagerBase() {
  return g_wmBase;
}

zxdg_decoration_manager_v1* DecorationManager() {
  return g_decorations;
}

wl_shm* SharedMemory() {
  return g_shm;
}

wl_seat* Seat() {
  return g_seat;
}

uint32_t SeatCapabilities() {
  return g_seatCapabilities;
}

int OutputScale(const wl_output* output) {
  const Output* known = FindOutput(output);
  return known != nullptr ? known->scale : 1;
}

void SetOutputScaleHandler(void (*handler)(const wl_output* output)) {
  g_outputScaleHandler = handler;
}

void TakeInEvents() {
  if (g_display == nullptr) {
    return;
  }
  DispatchPending();
  ReadEvents(0);
  DispatchPending();
  Flush();
}

bool WaitForEvents(int timeoutMs) {
  return g_display != nullptr && ReadEvents(timeoutMs);
}

void Roundtrip() {
  if (wl_display_roundtrip(g_display) < 0) {
    EndOnConnectionError();
  }
}

void CheckConnection() {
  if (g_display != nullptr && wl_display_get_error(g_display) != 0) {
    EndOnConnectionError();
  }
}

}  // namespace wayland
