// The modal message box on Wayland: a surface of our own in a libdecor frame (the compositor's
// where it offers one), titled with the caption and transient for its owner, showing the shared
// box picture drawn into shared memory. It ends on OK pressed and released on the button, on
// the frame's close, or on the release of Return, Enter, Space or Escape pressed while it had
// the keyboard. While it waits it keeps the other windows' messages flowing, as a modal loop
// does.
#include "platform/wayland/wl_messagebox.h"

#include <cairo.h>
#include <libdecor.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/common/box_picture.h"
#include "platform/common/messages.h"
#include "platform/common/report.h"
#include "platform/wayland/wl_decor.h"
#include "platform/wayland/wl_display.h"
#include "platform/wayland/wl_window.h"
#include "xdg-shell-client-protocol.h"

namespace {

// How long the loop sleeps on the connection when nothing arrives; it bounds how often an
// invalid window of the program is sent WM_PAINT while the box is up.
constexpr int kIdleWaitMs = 100;
constexpr uint32_t kSeatVersion = 5;

bool IsDismissKey(uint32_t key) {
  return key == KEY_ENTER || key == KEY_KPENTER || key == KEY_ESC || key == KEY_SPACE;
}

class MessageBox {
 public:
  MessageBox(const HWND__* owner, const std::string& text, const std::string& caption,
             bool errorSign)
      : owner_(owner), caption_(caption), picture_(platform::LayOutBox(text, errorSign, 1.0)) {
    button_ = platform::OkButtonIn(picture_.width, picture_.height, picture_.scale);
  }

  ~MessageBox() {
    if (keyboard_ != nullptr) {
      wl_keyboard_destroy(keyboard_);
    }
    if (pointer_ != nullptr) {
      wl_pointer_destroy(pointer_);
    }
    if (frame_ != nullptr) {
      libdecor_frame_unref(frame_);
    }
    if (buffer_ != nullptr) {
      wl_buffer_destroy(buffer_);
    }
    if (pixels_ != nullptr) {
      munmap(pixels_, Bytes());
    }
    if (surface_ != nullptr) {
      wl_surface_destroy(surface_);
    }
    if (seat_ != nullptr) {
      wl_seat_destroy(seat_);
    }
    if (shm_ != nullptr) {
      wl_shm_destroy(shm_);
    }
    if (registry_ != nullptr) {
      wl_registry_destroy(registry_);
    }
    wl_display_flush(wayland::Connection());
  }

  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  // False when the box cannot be shown: no shared memory, no frame of our own.
  bool Open() {
    libdecor* decor = wayland::DecorContext();
    if (decor == nullptr || !BindGlobals() || !MakeBuffer()) {
      return false;
    }
    surface_ = wl_compositor_create_surface(wayland::Compositor());
    frame_ = libdecor_decorate(decor, surface_, FrameInterface(), this);
    if (frame_ == nullptr) {
      return false;
    }
    libdecor_frame_set_title(frame_, caption_.c_str());
    libdecor_frame_set_app_id(frame_, wayland::AppId().c_str());
    libdecor_frame_set_min_content_size(frame_, picture_.width, picture_.height);
    libdecor_frame_set_max_content_size(frame_, picture_.width, picture_.height);
    libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_RESIZE);
    libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_FULLSCREEN);
    libdecor_frame_map(frame_);
    SetParent();
    wayland::CheckConnection();
    return true;
  }

  void Run() {
    while (!done_) {
      wayland::TakeInEvents();
      // A WM_QUIT ends the box and stays queued for the program's own loop.
      if (done_ || !platform::DispatchQueuedMessages()) {
        break;
      }
      platform::PaintInvalidWindows();
      wayland::WaitForEvents(kIdleWaitMs);
    }
  }

 private:
  size_t Stride() const { return static_cast<size_t>(picture_.width) * 4; }
  size_t Bytes() const { return Stride() * static_cast<size_t>(picture_.height); }

  bool BindGlobals() {
    registry_ = wl_display_get_registry(wayland::Connection());
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    wayland::Roundtrip();
    if (seat_ != nullptr) {
      wl_seat_add_listener(seat_, &kSeatListener, this);
    }
    return shm_ != nullptr;
  }

  // One buffer the size of the box, in a memory file shared with the compositor.
  bool MakeBuffer() {
    const int fd = memfd_create("smoke-message-box", MFD_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    const off_t size = static_cast<off_t>(Bytes());
    void* pixels = ftruncate(fd, size) == 0
                       ? mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (pixels == MAP_FAILED) {
      close(fd);
      return false;
    }
    pixels_ = static_cast<unsigned char*>(pixels);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(size));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, picture_.width, picture_.height,
                                        static_cast<int32_t>(Stride()), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
  }

  // Transient for the owner's toplevel, wherever its frame comes from.
  void SetParent() {
    const wayland::WindowData* owner = owner_ != nullptr ? wayland::Native(owner_) : nullptr;
    xdg_toplevel* toplevel = libdecor_frame_get_xdg_toplevel(frame_);
    if (owner != nullptr && owner->toplevel != nullptr && toplevel != nullptr) {
      xdg_toplevel_set_parent(toplevel, owner->toplevel);
    }
  }

  void Draw() {
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        pixels_, CAIRO_FORMAT_RGB24, picture_.width, picture_.height, static_cast<int>(Stride()));
    cairo_t* cairo = cairo_create(target);
    platform::DrawBox(cairo, picture_, pressed_);
    cairo_destroy(cairo);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    wl_surface_attach(surface_, buffer_, 0, 0);
    wl_surface_damage(surface_, 0, 0, picture_.width, picture_.height);
    wl_surface_commit(surface_);
    wl_display_flush(wayland::Connection());
  }

  bool InButton(double x, double y) const {
    return x >= button_.x && x < button_.x + button_.width && y >= button_.y &&
           y < button_.y + button_.height;
  }

  // The registry: shared memory and the first seat.
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    auto* box = static_cast<MessageBox*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && box->shm_ == nullptr) {
      box->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && box->seat_ == nullptr) {
      box->seat_ = static_cast<wl_seat*>(
          wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    }
  }
  static void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

  // The seat: a keyboard and a pointer, as it has them.
  static void OnCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto* box = static_cast<MessageBox*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && box->keyboard_ == nullptr) {
      box->keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(box->keyboard_, &kKeyboardListener, box);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && box->pointer_ == nullptr) {
      box->pointer_ = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(box->pointer_, PointerListener(), box);
    }
  }
  static void OnSeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

  // The keyboard. Keys already down when the box gets it (a Return held from the terminal)
  // count for nothing until they are released.
  static void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
  static void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface,
                              wl_array* keys) {
    auto* box = static_cast<MessageBox*>(data);
    box->focused_ = surface == box->surface_;
    box->held_.clear();
    const uint32_t* key = static_cast<const uint32_t*>(keys->data);
    for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) {
      box->held_.insert(key[i]);
    }
  }
  static void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    static_cast<MessageBox*>(data)->focused_ = false;
  }
  static void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    auto* box = static_cast<MessageBox*>(data);
    if (!box->focused_) {
      return;
    }
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
      if (box->held_.count(key) == 0 && IsDismissKey(key)) {
        box->keysPressed_.insert(key);
      }
      return;
    }
    box->done_ = box->keysPressed_.count(key) != 0;
    box->keysPressed_.erase(key);
    box->held_.erase(key);
  }
  static void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
  static constexpr wl_keyboard_listener kKeyboardListener = {
      OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers, OnRepeatInfo};

  // The pointer: OK is pressed and released on the button.
  static void OnPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y) {
    auto* box = static_cast<MessageBox*>(data);
    box->inside_ = surface == box->surface_;
    box->x_ = wl_fixed_to_double(x);
    box->y_ = wl_fixed_to_double(y);
  }
  static void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<MessageBox*>(data)->inside_ = false;
  }
  static void OnMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* box = static_cast<MessageBox*>(data);
    box->x_ = wl_fixed_to_double(x);
    box->y_ = wl_fixed_to_double(y);
  }
  static void OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                       uint32_t state) {
    auto* box = static_cast<MessageBox*>(data);
    if (button != BTN_LEFT) {
      return;
    }
    const bool onOk = box->inside_ && box->InButton(box->x_, box->y_);
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
      box->pressed_ = onOk;
    } else {
      box->done_ = box->pressed_ && onOk;
      box->pressed_ = false;
    }
    if (box->configured_) {
      box->Draw();
    }
  }
  static void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void OnPointerFrame(void*, wl_pointer*) {}
  static void OnAxisSource(void*, wl_pointer*, uint32_t) {}
  static void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  // Filled in by name: later versions of the protocol add events this box does not bind.
  static const wl_pointer_listener* PointerListener() {
    static wl_pointer_listener listener = {};
    listener.enter = OnPointerEnter;
    listener.leave = OnPointerLeave;
    listener.motion = OnMotion;
    listener.button = OnButton;
    listener.axis = OnAxis;
    listener.frame = OnPointerFrame;
    listener.axis_source = OnAxisSource;
    listener.axis_stop = OnAxisStop;
    listener.axis_discrete = OnAxisDiscrete;
    return &listener;
  }

  // The frame: the box keeps its own size; its close ends it.
  static void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                          void* data) {
    auto* box = static_cast<MessageBox*>(data);
    libdecor_state* state = libdecor_state_new(box->picture_.width, box->picture_.height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    box->configured_ = true;
    box->Draw();
  }
  static void OnClose(libdecor_frame*, void* data) { static_cast<MessageBox*>(data)->done_ = true; }
  static void OnCommit(libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<MessageBox*>(data)->surface_);
  }
  static libdecor_frame_interface* FrameInterface() {
    static libdecor_frame_interface interface = {};
    interface.configure = OnConfigure;
    interface.close = OnClose;
    interface.commit = OnCommit;
    return &interface;
  }

  const HWND__* owner_;
  std::string caption_;
  platform::BoxPicture picture_;
  platform::BoxRect button_ = {};
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_surface* surface_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  wl_buffer* buffer_ = nullptr;
  unsigned char* pixels_ = nullptr;
  bool configured_ = false;
  bool focused_ = false;
  std::set<uint32_t> held_;         // down since before the box had the keyboard
  std::set<uint32_t> keysPressed_;  // dismissing keys pressed while it had it
  bool inside_ = false;
  double x_ = 0.0;
  double y_ = 0.0;
  bool pressed_ = false;
  bool done_ = false;
};

}  // namespace

namespace wayland {

void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign) {
  MessageBox box(owner, text, caption, errorSign);
  if (!box.Open()) {
    platform::Report("Wayland", "the message box cannot be shown");
    return;
  }
  box.Run();
}

}  // namespace wayland
