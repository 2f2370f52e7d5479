// The pointer the compositor matrix clicks the Wayland box with. A headless wlroots compositor
// has no input devices, so its seat offers no pointer; this gives it one, a virtual pointer
// (wlr-virtual-pointer-unstable-v1). sway's own `seat - cursor set` sends no motion to the
// surface under a held button until it is let go, so a drag is made here too.
//
//   wl_pointer hold                     holds a virtual pointer on the seat until killed
//   wl_pointer drag W H X1 Y1 X2 Y2     button 1 pressed at X1,Y1 and let go at X2,Y2, in a
//                                       layout of W by H
//   wl_pointer ok W H                   prints "X Y", the middle of OK in a box of W by H at
//                                       scale 1
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/box_layout.h"

namespace {

// The two interfaces of the protocol, as wayland-scanner would write them.
extern const wl_interface kVirtualPointer;

const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};

const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
};

const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};

const wl_interface kManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9,
                                      kPointerRequests,          0, nullptr};

// The pointer's requests used here, by opcode.
enum : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kDestroy = 8 };

wl_proxy* g_manager = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, kManager.name) == 0) {
    g_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
  }
}

void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

// A virtual pointer on the compositor's default seat; null when there is none.
wl_proxy* MakePointer(wl_display** display) {
  *display = wl_display_connect(nullptr);
  if (*display == nullptr) {
    std::fprintf(stderr, "wl_pointer: no compositor\n");
    return nullptr;
  }
  wl_registry* registry = wl_display_get_registry(*display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(*display);
  if (g_manager == nullptr) {
    std::fprintf(stderr, "wl_pointer: the compositor offers no virtual pointers\n");
    return nullptr;
  }
  wl_proxy* pointer =
      wl_proxy_marshal_constructor(g_manager, 0, &kVirtualPointer, nullptr, nullptr);
  wl_display_roundtrip(*display);
  return pointer;
}

int Hold() {
  wl_display* display = nullptr;
  if (MakePointer(&display) == nullptr) {
    return 1;
  }
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}

// Each event in a frame of its own, a millisecond apart.
void Move(wl_proxy* pointer, uint32_t* time, const uint32_t extent[2], uint32_t x, uint32_t y) {
  wl_proxy_marshal(pointer, kMotionAbsolute, ++*time, x, y, extent[0], extent[1]);
  wl_proxy_marshal(pointer, kFrame);
}

void Button(wl_proxy* pointer, uint32_t* time, bool pressed) {
  wl_proxy_marshal(pointer, kButton, ++*time, BTN_LEFT,
                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  wl_proxy_marshal(pointer, kFrame);
}

int Drag(char** numbers) {
  uint32_t values[6];
  for (uint32_t& value : values) {
    value = static_cast<uint32_t>(std::strtoul(*numbers++, nullptr, 10));
  }
  wl_display* display = nullptr;
  wl_proxy* pointer = MakePointer(&display);
  if (pointer == nullptr) {
    return 1;
  }
  uint32_t time = 0;
  Move(pointer, &time, values, values[2], values[3]);
  Button(pointer, &time, true);
  Move(pointer, &time, values, values[4], values[5]);
  Button(pointer, &time, false);
  wl_proxy_marshal(pointer, kDestroy);
  wl_proxy_destroy(pointer);
  return wl_display_roundtrip(display) >= 0 ? 0 : 1;
}

int PrintMiddleOfOk(int width, int height) {
  const platform::BoxRect ok = platform::OkButtonIn(width, height);
  std::printf("%d %d\n", ok.x + ok.width / 2, ok.y + ok.height / 2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "hold") == 0) {
    return Hold();
  }
  if (argc == 8 && std::strcmp(argv[1], "drag") == 0) {
    return Drag(argv + 2);
  }
  if (argc == 4 && std::strcmp(argv[1], "ok") == 0) {
    return PrintMiddleOfOk(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  std::fprintf(stderr, "usage: wl_pointer hold | drag W H X1 Y1 X2 Y2 | ok W H\n");
  return 2;
}
