// The message box over wl_shm: the shared box picture (platform/common/box_picture.cpp, the
// same as the X11 box's) drawn into shared memory at the surface's integer scale, a toplevel of
// its own (parented to the owner's, sized so that compositors float it), the seat's keyboard and
// pointer while it is up, and the modal loop that serves the other windows.
#include "platform/wayland/wl_messagebox.h"

#include <cairo.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/common/box_picture.h"
#include "platform/common/messages.h"
#include "platform/common/report.h"
#include "platform/wayland/wl_display.h"
#include "platform/wayland/wl_scale.h"
#include "platform/wayland/wl_window.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#if defined(SMOKE_LIBDECOR)
#include <libdecor.h>

#include "platform/wayland/wl_decor.h"
#endif

namespace {

// How long the box's loop waits for the compositor when nothing is left to do.
constexpr int kIdleWaitMs = 100;

// The box's picture in shared memory: a wl_buffer over mapped pixels.
struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  unsigned char* pixels = nullptr;
  // Counted in buffer pixels, so already multiplied by the surface's scale, unlike the box's own
  // width_ and height_.
  int width = 0;
  int height = 0;

  // RGB24 takes four bytes a pixel, so a width of 600 gives 2400. cairo and the wl_buffer are both
  // given this stride and so agree on where each row starts.
  int Stride() const { return cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width); }
  size_t Bytes() const { return static_cast<size_t>(Stride()) * static_cast<size_t>(height); }
};

// Fills *made only on success; on failure the descriptor is closed and nothing stays mapped. The
// caller then owns the buffer and the mapping, and gives both back through ReleaseShmBuffer.
bool MakeShmBuffer(int width, int height, ShmBuffer* made) {
  ShmBuffer shm;
  shm.width = width;
  shm.height = height;
  const int fd = memfd_create("smoke-message-box", MFD_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // A new memfd is empty, and touching mapped pages past a file's end raises SIGBUS, so it gets
  // its length first. A failed ftruncate is turned into MAP_FAILED, which leaves one check for
  // both calls.
  void* pixels = ftruncate(fd, static_cast<off_t>(shm.Bytes())) == 0
                     ? mmap(nullptr, shm.Bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  shm.pixels = static_cast<unsigned char*>(pixels);
  wl_shm_pool* pool =
      wl_shm_create_pool(wayland::SharedMemory(), fd, static_cast<int32_t>(shm.Bytes()));
  shm.buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, shm.Stride(), WL_SHM_FORMAT_XRGB8888);
  // The pool and the descriptor can go at once: the wl_buffer keeps the pool's memory alive for
  // the compositor, and the mapping keeps the pixels reachable here.
  wl_shm_pool_destroy(pool);
  close(fd);
  *made = shm;
  return true;
}

// Takes an empty ShmBuffer too, as Redraw's first call passes one. Bytes() is worked out from
// width and height, so the unmapping has to come before the reset.
void ReleaseShmBuffer(ShmBuffer* shm) {
  if (shm->buffer != nullptr) {
    wl_buffer_destroy(shm->buffer);
  }
  if (shm->pixels != nullptr) {
    munmap(shm->pixels, shm->Bytes());
  }
  *shm = ShmBuffer();
}

// One box from layout to teardown: Open draws the picture and creates the surface, Run serves
// events until a callback sets done_, and the destructor takes it all down. The Wayland and
// libdecor callbacks receive the object's address as their user pointer, so it must stay in place
// while they can run.
class MessageBox {
 public:
  // The layout is made at scale 1, so width_, height_ and button_ are in the surface's logical
  // units, the same units pointer positions arrive in. Only the buffer is multiplied by the
  // output's scale.
  MessageBox(HWND__* owner, const std::string& text, const std::string& caption, bool errorSign)
      : owner_(owner), caption_(caption), picture_(platform::LayOutBox(text, errorSign, 1.0)) {
    width_ = picture_.width;
    height_ = picture_.height;
    button_ = platform::OkButtonIn(width_, height_, picture_.scale);
  }

  // The order matters: the toplevel goes before the surface it gives a role to, and ForgetScale
  // runs while scale_ still exists, since the list of followed scales holds its address. The flush
  // sends the destroy requests now, as the box's loop no longer does it.
  ~MessageBox() {
    ReleaseKeyboard();
    if (keys_ != nullptr) {
      xkb_context_unref(keys_);
    }
    if (pointer_ != nullptr) {
      wl_pointer_release(pointer_);
    }
    ReleaseToplevel();
    ReleaseShmBuffer(&shm_);
    if (surface_ != nullptr) {
      wayland::ForgetScale(&scale_);
      wl_surface_destroy(surface_);
    }
    wl_display_flush(wayland::Connection());
  }

  // A copy would release the same Wayland objects twice, and the listeners would still point at
  // the first object.
  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  // The first picture is drawn before there is a surface: configured_ is still false, so Redraw
  // only stores it in shm_, ready for the first configure to present. Without wl_shm the test
  // stops before Redraw, which needs it.
  bool Open() {
    if (wayland::SharedMemory() == nullptr || !Redraw()) {
      platform::Report("Wayland", "no shared memory for the message box");
      return false;
    }
    surface_ = wl_compositor_create_surface(wayland::Compositor());
    scale_.changed = OnScaleChanged;
    scale_.user = this;
    wayland::FollowScale(surface_, &scale_);
    // False means that no libdecor frame was made, so the surface has no role yet and can take a
    // plain xdg toplevel.
    if (!MakeFramedToplevel()) {
      MakeToplevel();
    }
    FollowSeat();
    return true;
  }

  // Callbacks set done_ while events are dispatched, so it is tested again right after that,
  // before any message is handled or a wait begins.
  void Run() {
    while (!done_) {
      wayland::TakeInEvents();
      FollowSeat();
      // A WM_QUIT ends the box and stays queued for the program's own loop.
      if (done_ || !platform::DispatchQueuedMessages()) {
        break;
      }
      platform::PaintInvalidWindows();
      // This only flushes and waits; what arrives is dispatched by TakeInEvents on the next turn.
      // The time limit lets the loop look at the message queue again even when the compositor
      // stays silent.
      wayland::WaitForEvents(kIdleWaitMs);
    }
  }

 private:
  // The picture in a new buffer at the surface's scale: the same size on screen, in as many
  // pixels as the scale gives. The old buffer goes once the new one is presented.
  bool Redraw() {
    // With a box of 300 by 120 and a scale of 2, the buffer is 600 by 240 pixels.
    const int scale = scale_.current;
    ShmBuffer drawn;
    if (!MakeShmBuffer(width_ * scale, height_ * scale, &drawn)) {
      return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        drawn.pixels, CAIRO_FORMAT_RGB24, drawn.width, drawn.height, drawn.Stride());
    // Lets DrawBox keep working in the box's logical units whatever the scale: at 2, a point at 10
    // lands on pixel 20.
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cairo = cairo_create(surface);
    platform::DrawBox(cairo, picture_, false);
    cairo_destroy(cairo);
    // Pending drawing must have reached the shared pixels before the compositor is told to read
    // them. Destroying the cairo surface leaves the pixels alone, as they belong to the mapping.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    ShmBuffer old = shm_;
    // Must come before Present, which attaches whatever shm_ holds.
    shm_ = drawn;
    // xdg-shell forbids attaching a buffer before the first configure is acknowledged; until then
    // the picture waits in shm_ for the configure callback.
    if (configured_) {
      Present();
    }
    ReleaseShmBuffer(&old);
    return true;
  }

  // Runs after the new buffer scale has been sent but not yet committed. The commit in Redraw's
  // Present applies that scale together with a buffer of the matching size.
  static void OnScaleChanged(void* user) { static_cast<MessageBox*>(user)->Redraw(); }

  void Present() {
    configured_ = true;
    wl_surface_attach(surface_, shm_.buffer, 0, 0);
    // Damage is given in buffer pixels here, hence the size of shm_ and not width_ and height_.
    wl_surface_damage_buffer(surface_, 0, 0, shm_.width, shm_.height);
    wl_surface_commit(surface_);
  }

  // -- The toplevel: the compositor's frame where it offers one, else libdecor's. ------------

  void MakeToplevel() {
    shellSurface_ = xdg_wm_base_get_xdg_surface(wayland::WindowManagerBase(), surface_);
    // libwayland keeps the pointer to a listener and does not copy the table, so it has to outlive
    // this call; the same goes for the other static listeners below.
    static const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};
    xdg_surface_add_listener(shellSurface_, &kSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(shellSurface_);
    static const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                            OnConfigureBounds, OnWmCapabilities};
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, caption_.c_str());
    xdg_toplevel_set_app_id(toplevel_, wayland::AppId().c_str());
    // A box of one size: compositors that tile float it.
    xdg_toplevel_set_min_size(toplevel_, width_, height_);
    xdg_toplevel_set_max_size(toplevel_, width_, height_);
    // An owner framed by libdecor has no xdg toplevel of its own here, and the box then goes
    // without a parent.
    if (const wayland::WindowData* owner = OwnerData(); owner != nullptr && owner->toplevel) {
      xdg_toplevel_set_parent(toplevel_, owner->toplevel);
    }
    if (zxdg_decoration_manager_v1* manager = wayland::DecorationManager()) {
      decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(manager, toplevel_);
      zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                           ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // This commit carries no buffer. It asks the compositor for the first configure, and
    // OnSurfaceConfigure answers that with the first picture.
    wl_surface_commit(surface_);
  }

  // The acknowledgement has to precede the commit made in Present, because that commit is what
  // applies the acknowledged configure.
  static void OnSurfaceConfigure(void* user, xdg_surface* surface, uint32_t serial) {
    auto* box = static_cast<MessageBox*>(user);
    xdg_surface_ack_configure(surface, serial);
    box->Present();
  }

  static void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {
    // The box keeps its size.
  }

  static void OnToplevelClose(void* user, xdg_toplevel*) {
    static_cast<MessageBox*>(user)->done_ = true;
  }
  // Empty handlers stand in for events the box ignores, since libwayland aborts the program when
  // an event finds a null handler.
  static void OnConfigureBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
  static void OnWmCapabilities(void*, xdg_toplevel*, wl_array*) {}

#if defined(SMOKE_LIBDECOR)
  // libdecor is used only where the compositor offers no decoration manager. Both failures return
  // before anything is mapped, and Open falls back to MakeToplevel.
  bool MakeFramedToplevel() {
    libdecor* context = wayland::DecorationManager() == nullptr ? wayland::DecorContext() : nullptr;
    if (context == nullptr) {
      return false;
    }
    // Static because libdecor keeps the pointer for the frame's lifetime.
    static libdecor_frame_interface interface = {};
    interface.configure = OnFrameConfigure;
    interface.close = OnFrameClose;
    interface.commit = OnFrameCommit;
    frame_ = libdecor_decorate(context, surface_, &interface, this);
    if (frame_ == nullptr) {
      return false;
    }
    libdecor_frame_set_title(frame_, caption_.c_str());
    libdecor_frame_set_app_id(frame_, wayland::AppId().c_str());
    // Leaves moving and closing; the equal minimum and maximum sizes below hold the content at one
    // size.
    libdecor_frame_unset_capabilities(
        frame_,
        static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN |
                                           LIBDECOR_ACTION_MINIMIZE));
    libdecor_frame_set_min_content_size(frame_, width_, height_);
    libdecor_frame_set_max_content_size(frame_, width_, height_);
    if (const wayland::WindowData* owner = OwnerData(); owner != nullptr && owner->ownFrame) {
      libdecor_frame_set_parent(frame_, owner->ownFrame);
    }
    libdecor_frame_map(frame_);
    return true;
  }

  // Answers each configuration with the box's own size, whatever size it proposes. Committing the
  // state also acknowledges the configuration, so it comes before Present; the state stays ours to
  // free.
  static void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                               void* user) {
    auto* box = static_cast<MessageBox*>(user);
    libdecor_state* state = libdecor_state_new(box->width_, box->height_);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    box->Present();
  }

  static void OnFrameClose(libdecor_frame*, void* user) {
    static_cast<MessageBox*>(user)->done_ = true;
  }
  // libdecor asks for a commit of the main surface so that changes to its frame take effect;
  // presenting the current buffer again provides one.
  static void OnFrameCommit(libdecor_frame*, void* user) {
    static_cast<MessageBox*>(user)->Present();
  }
#else
  bool MakeFramedToplevel() {
    return false;
  }
#endif

  // Either frame_ or toplevel_ is set, not both, as MakeToplevel runs only when no frame was made.
  // The protocols fix the rest of the order: decoration before toplevel, toplevel before its
  // xdg_surface.
  void ReleaseToplevel() {
#if defined(SMOKE_LIBDECOR)
    if (frame_ != nullptr) {
      libdecor_frame_unref(frame_);
    }
#endif
    if (decoration_ != nullptr) {
      zxdg_toplevel_decoration_v1_destroy(decoration_);
    }
    if (toplevel_ != nullptr) {
      xdg_toplevel_destroy(toplevel_);
      xdg_surface_destroy(shellSurface_);
    }
  }

  // Null without an owner, and also when the owner has no native window yet, so callers test the
  // result.
  const wayland::WindowData* OwnerData() const {
    return owner_ != nullptr ? wayland::Native(owner_) : nullptr;
  }

  // -- Input: Return, Escape and the OK button end the box. ---------------------------------

  // A keyboard or a pointer may come and go while the box is up (a virtual keyboard, say): the
  // box takes each the seat has, and lets go of each it no longer has.
  void FollowSeat() {
    wl_seat* seat = wayland::Seat();
    if (seat == nullptr) {
      return;
    }
    // Read afresh on every call, from Open and on each turn of Run, and compared with what the box
    // holds; when nothing has changed, the call does nothing.
    const uint32_t capabilities = wayland::SeatCapabilities();
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0 && keyboard_ != nullptr) {
      ReleaseKeyboard();
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) == 0 && pointer_ != nullptr) {
      wl_pointer_release(pointer_);
      pointer_ = nullptr;
      // A released pointer sends no leave event, so the flag is cleared by hand.
      inside_ = false;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && keyboard_ == nullptr) {
      // Key presses are ignored until this keyboard's keymap has arrived, because keyState_ is
      // null up to then.
      keyboard_ = wl_seat_get_keyboard(seat);
      static const wl_keyboard_listener kKeyboardListener = {
          OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers, OnRepeatInfo};
      wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && pointer_ == nullptr) {
      pointer_ = wl_seat_get_pointer(seat);
      // The seat is bound at version 4: events of later versions, left null here, never come.
      static wl_pointer_listener listener = {};
      listener.enter = OnPointerEnter;
      listener.leave = OnPointerLeave;
      listener.motion = OnPointerMotion;
      listener.button = OnButton;
      listener.axis = OnAxis;
      wl_pointer_add_listener(pointer_, &listener, this);
    }
  }

  // The key state goes with the keyboard, since its keymap came from there, and focused_ is
  // cleared because no leave event will follow. The xkb context in keys_ stays for the next
  // keyboard; only the destructor drops it.
  void ReleaseKeyboard() {
    if (keyboard_ != nullptr) {
      wl_keyboard_release(keyboard_);
      keyboard_ = nullptr;
    }
    if (keyState_ != nullptr) {
      xkb_state_unref(keyState_);
      keyState_ = nullptr;
    }
    focused_ = false;
  }

  // The keyboard's keymap: a key's code means something only through it.
  static void OnKeymap(void* user, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* box = static_cast<MessageBox*>(user);
    void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    // The descriptor is ours to close whatever the format, and the mapping does not need it any
    // more.
    close(fd);
    if (text == MAP_FAILED) {
      return;
    }
    if (box->keys_ == nullptr) {
      box->keys_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    }
    const char* keymapText = static_cast<const char*>(text);
    // The size counts the text's closing null; strnlen leaves that out and reads no further than
    // the mapping.
    xkb_keymap* keymap =
        box->keys_ == nullptr
            ? nullptr
            : xkb_keymap_new_from_buffer(box->keys_, keymapText, strnlen(keymapText, size),
                                         XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    // A keymap that does not compile leaves the previous key state in use.
    if (keymap == nullptr) {
      return;
    }
    if (box->keyState_ != nullptr) {
      xkb_state_unref(box->keyState_);
    }
    box->keyState_ = xkb_state_new(keymap);
    // The new state holds its own reference to the keymap.
    xkb_keymap_unref(keymap);
  }

  // The seat's keyboard reports focus for every surface of this client, so the program's other
  // windows are told apart here. Keys already held on entry come in the array, which is ignored: a
  // Return still down from before does not end the box.
  static void OnKeyboardEnter(void* user, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    auto* box = static_cast<MessageBox*>(user);
    box->focused_ = surface == box->surface_;
  }

  static void OnKeyboardLeave(void* user, wl_keyboard*, uint32_t, wl_surface*) {
    static_cast<MessageBox*>(user)->focused_ = false;
  }

  // Return, Enter and Escape end the box, as the keymap names the key pressed (its code plus
  // 8, as xkb numbers keys).
  static void OnKey(void* user, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    auto* box = static_cast<MessageBox*>(user);
    if (!box->focused_ || box->keyState_ == nullptr || state != WL_KEYBOARD_KEY_STATE_PRESSED) {
      return;
    }
    // The Return key, for one, arrives as code 28 and is looked up as 36.
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(box->keyState_, key + 8);
    if (symbol == XKB_KEY_Return || symbol == XKB_KEY_KP_Enter || symbol == XKB_KEY_Escape) {
      box->done_ = true;
    }
  }

  // Keeps the lookup in OnKey in step with the modifiers and the active layout. The compositor
  // sends the layout as one number, which goes in as the locked one, with the other two at 0.
  static void OnModifiers(void* user, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group) {
    auto* box = static_cast<MessageBox*>(user);
    if (box->keyState_ != nullptr) {
      xkb_state_update_mask(box->keyState_, depressed, latched, locked, 0, 0, group);
    }
  }

  static void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

  // The right and bottom edges are outside: a button at x 100 and 80 wide takes 100 up to, but not
  // including, 180.
  bool OverButton() const {
    return inside_ && pointerX_ >= button_.x && pointerX_ < button_.x + button_.width &&
           pointerY_ >= button_.y && pointerY_ < button_.y + button_.height;
  }

  // The position is taken here as well as in OnPointerMotion, since a click can follow with no
  // motion between. Coordinates are fixed point with 8 fractional bits: 384 becomes 1.5.
  static void OnPointerEnter(void* user, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y) {
    auto* box = static_cast<MessageBox*>(user);
    box->inside_ = surface == box->surface_;
    box->pointerX_ = wl_fixed_to_double(x);
    box->pointerY_ = wl_fixed_to_double(y);
  }

  static void OnPointerLeave(void* user, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<MessageBox*>(user)->inside_ = false;
  }

  static void OnPointerMotion(void* user, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* box = static_cast<MessageBox*>(user);
    box->pointerX_ = wl_fixed_to_double(x);
    box->pointerY_ = wl_fixed_to_double(y);
  }

  // A click on OK: pressed and released over the button.
  static void OnButton(void* user, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                       uint32_t state) {
    auto* box = static_cast<MessageBox*>(user);
    if (button != BTN_LEFT) {
      return;
    }
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
      // Every left press sets this anew, so a press elsewhere that is dragged onto OK and released
      // there does nothing.
      box->armed_ = box->OverButton();
    } else if (box->armed_ && box->OverButton()) {
      box->done_ = true;
    }
  }

  static void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

  HWND__* owner_;
  std::string caption_;
  platform::BoxPicture picture_;
  int width_ = 0;
  int height_ = 0;
  platform::BoxRect button_ = {};
  ShmBuffer shm_;
  // Its address is registered with FollowScale, so it must not move or go away before ForgetScale.
  wayland::SurfaceScale scale_;
  bool configured_ = false;  // the compositor has configured the box: its buffer may go on
  wl_surface* surface_ = nullptr;
  xdg_surface* shellSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
#if defined(SMOKE_LIBDECOR)
  libdecor_frame* frame_ = nullptr;
#endif
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* keys_ = nullptr;
  xkb_state* keyState_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  bool focused_ = false;
  bool inside_ = false;
  bool armed_ = false;
  double pointerX_ = 0;
  double pointerY_ = 0;
  bool done_ = false;
};

}  // namespace

namespace wayland {

// Returns once the box has ended and its destructor has run. With no connection it shows nothing,
// and when Open fails the reason has been reported and the call returns without waiting.
void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign) {
  if (Connection() == nullptr) {
    return;
  }
  MessageBox box(owner, text, caption, errorSign);
  if (box.Open()) {
    box.Run();
  }
}

}  // namespace wayland
