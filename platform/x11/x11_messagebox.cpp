// The modal message box: a small X window of our own with the caption as its title, the text,
// an OK button and, for MB_ICONERROR, the error sign, drawn with the shared box picture through
// cairo's Xlib surface, at the scale Xft.dpi gives. It is a modal
// dialog (EWMH), transient for and centred over its owner when it has one, and ends on OK, on
// its close box, or on the release of Return, Enter, Space or Escape pressed while it had the
// keyboard. While it waits it keeps the other windows' messages flowing, as a modal loop does.
#include "platform/x11/x11_messagebox.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/box_picture.h"
#include "platform/common/messages.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"

namespace {

// How long the loop sleeps on the connection when nothing arrives; it bounds how often an
// invalid window of the program is sent WM_PAINT while the box is up.
constexpr int kIdleWaitMs = 100;
// A cell of the default colormap, noted in allocated to be freed with the box.
unsigned long Colour(Display* display, unsigned short red, unsigned short green,
                     unsigned short blue, unsigned long fallback,
                     std::vector<unsigned long>* allocated) {
  XColor colour = {};
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
  const Colormap colormap = DefaultColormap(display, DefaultScreen(display));
  if (!XAllocColor(display, colormap, &colour)) {
    return fallback;
  }
  allocated->push_back(colour.pixel);
  return colour.pixel;
}

bool IsDismissKey(KeySym key) {
  return key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
}

class MessageBox {
 public:
  MessageBox(Display* display, const HWND__* owner, const std::string& text,
             const std::string& caption, bool errorSign)
      : display_(display), picture_(platform::LayOutBox(text, errorSign, DesktopScale(display))) {
    width_ = picture_.width;
    height_ = picture_.height;
    button_ = platform::OkButtonIn(width_, height_, picture_.scale);
    CreateWindow(owner, caption);
  }

  ~MessageBox() {
    if (!colours_.empty()) {
      XFreeColors(display_, DefaultColormap(display_, DefaultScreen(display_)), colours_.data(),
                  static_cast<int>(colours_.size()), 0);
    }
    // Destroyed by another client: the server has freed it already.
    if (!destroyed_) {
      XDestroyWindow(display_, window_);
    }
    XFlush(display_);
  }

  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  void Run() {
    // A held key then repeats as presses alone, so a press from before the box stays told apart.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    XMapRaised(display_, window_);
    XFlush(display_);
    while (!done_) {
      TakeInEvents();
      x11::ReportErrors();
      // A WM_QUIT ends the box and stays queued for the program's own loop.
      if (done_ || !platform::DispatchQueuedMessages()) {
        break;
      }
      platform::PaintInvalidWindows();
      if (XPending(display_) == 0) {
        x11::WaitForEvents(display_, kIdleWaitMs);
      }
    }
  }

 private:
  // The desktop's scale, from the resolution its fonts are set for (Xft.dpi); 1 at 96 dots per
  // inch, and without a setting.
  static double DesktopScale(Display* display) {
    const char* dpi = XGetDefault(display, "Xft", "dpi");
    const double value = dpi != nullptr ? std::strtod(dpi, nullptr) : 0.0;
    return value >= 96.0 && value <= 384.0 ? value / 96.0 : 1.0;
  }

  // Centred over the owner's client area when there is an owner, else on the screen.
  void Centre(const HWND__* owner, int* x, int* y) const {
    const int screen = DefaultScreen(display_);
    int left = 0;
    int top = 0;
    int width = DisplayWidth(display_, screen);
    int height = DisplayHeight(display_, screen);
    Window child = 0;
    const x11::WindowData* ownerData = owner != nullptr ? x11::Native(owner) : nullptr;
    if (ownerData != nullptr &&
        XTranslateCoordinates(display_, ownerData->handle, RootWindow(display_, screen), 0, 0,
                              &left, &top, &child)) {
      width = owner->clientWidth;
      height = owner->clientHeight;
    }
    *x = left + (width - width_) / 2;
    *y = top + (height - height_) / 2;
  }

  void CreateWindow(const HWND__* owner, const std::string& caption) {
    const int screen = DefaultScreen(display_);
    background_ = Colour(display_, 0xEEEE, 0xEEEE, 0xEEEE, WhitePixel(display_, screen), &colours_);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = background_;
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | StructureNotifyMask | FocusChangeMask;
    const x11::WindowData* ownerWindow = owner != nullptr ? x11::Native(owner) : nullptr;
    int x = 0;
    int y = 0;
    Centre(owner, &x, &y);
    window_ =
        XCreateWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    x11::SetCommonProperties(display_, window_, caption, platform::ProgramClass());
    SetFixedSize(x, y);
    const x11::Atoms& atoms = x11::GetAtoms();
    const long windowType = static_cast<long>(atoms.netWmWindowTypeDialog);
    XChangeProperty(display_, window_, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&windowType), 1);
    // Modal for its owner, or with none for the whole program (EWMH); set before mapping.
    const long modal = static_cast<long>(atoms.netWmStateModal);
    XChangeProperty(display_, window_, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    if (ownerWindow != nullptr) {
      XSetTransientForHint(display_, window_, ownerWindow->handle);
    }
  }

  // Keys already down when the box is shown or gets the keyboard (a Return held from the
  // terminal) count for nothing until they are released.
  void NoteHeldKeys() {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    for (int code = 0; code < 256; ++code) {
      held_[code] = ((keys[code / 8] >> (code % 8)) & 1) != 0;
    }
  }

  // The box does not resize; it asks to be where it was placed.
  void SetFixedSize(int x, int y) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PSize | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->width = hints->min_width = hints->max_width = width_;
    hints->height = hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
  }

  void TakeInEvents() {
    while (!done_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.xany.window == window_) {
        Handle(event);
      } else {
        x11::TranslateEvent(event);
      }
    }
  }

  bool InButton(int x, int y) const {
    return x >= button_.x && x < button_.x + button_.width && y >= button_.y &&
           y < button_.y + button_.height;
  }

  void Handle(XEvent& event) {
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) {
          Draw();
        }
        break;
      case MapNotify:
        NoteHeldKeys();
        // Without a window manager nobody else gives the box the keyboard.
        if (!x11::ManagerIsRunning()) {
          XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        }
        break;
      case FocusIn:
        NoteHeldKeys();
        break;
      case KeyPress: {
        const unsigned code = event.xkey.keycode & 0xFF;
        keyPressed_[code] = !held_[code] && IsDismissKey(XLookupKeysym(&event.xkey, 0));
        break;
      }
      case KeyRelease: {
        const unsigned code = event.xkey.keycode & 0xFF;
        done_ = keyPressed_[code];
        keyPressed_[code] = false;
        held_[code] = false;
        break;
      }
      case DestroyNotify:
        destroyed_ = done_ = true;
        x11::ForgetResource(window_);
        break;
      case ButtonPress:
        pressed_ = event.xbutton.button == Button1 && InButton(event.xbutton.x, event.xbutton.y);
        Draw();
        break;
      case ButtonRelease:
        done_ = pressed_ && event.xbutton.button == Button1 &&
                InButton(event.xbutton.x, event.xbutton.y);
        pressed_ = false;
        Draw();
        break;
      case ClientMessage:
        if (!x11::AnswerPing(event) && event.xclient.message_type == x11::GetAtoms().wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == x11::GetAtoms().wmDeleteWindow) {
          done_ = true;
        }
        break;
      default:
        break;
    }
  }

  void Draw() {
    const int screen = DefaultScreen(display_);
    cairo_surface_t* surface = cairo_xlib_surface_create(
        display_, window_, DefaultVisual(display_, screen), width_, height_);
    cairo_t* cairo = cairo_create(surface);
    platform::DrawBox(cairo, picture_, pressed_);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    XFlush(display_);
  }

  Display* display_;
  platform::BoxPicture picture_;
  std::vector<unsigned long> colours_;
  bool held_[256] = {};        // down since before the box had the keyboard
  bool keyPressed_[256] = {};  // a dismissing key pressed while it had it
  bool destroyed_ = false;
  Window window_ = 0;
  unsigned long background_ = 0;
  int width_ = 0;
  int height_ = 0;
  platform::BoxRect button_ = {};
  bool pressed_ = false;
  bool done_ = false;
};

}  // namespace

namespace x11 {

void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign) {
  MessageBox box(Connection(), owner, text, caption, errorSign);
  box.Run();
}

}  // namespace x11
