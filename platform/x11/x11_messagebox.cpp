// The modal message box: a small X window of our own with the caption as its title, the text,
// an OK button and, for MB_ICONERROR, the error sign, all drawn with core X. It is a modal
// dialog (EWMH), transient for and centred over its owner when it has one, and ends on OK, on
// its close box, or on the release of Return, Enter, Space or Escape pressed while it had the
// keyboard. While it waits it keeps the other windows' messages flowing, as a modal loop does.
#include "platform/x11/x11_messagebox.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/messages.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"

namespace {

constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinimumWidth = 220;
// How long the loop sleeps on the connection when nothing arrives; it bounds how often an
// invalid window of the program is sent WM_PAINT while the box is up.
constexpr int kIdleWaitMs = 100;
// Measures for laying out the text when not even the server's default font can be queried.
constexpr int kFallbackCharWidth = 6;
constexpr int kFallbackLineHeight = 13;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 1;
  }
}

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
      : display_(display), lines_(SplitLines(text)), errorSign_(errorSign) {
    const int screen = DefaultScreen(display_);
    gc_ = XCreateGC(display_, RootWindow(display_, screen), 0, nullptr);
    font_ = XLoadQueryFont(display_, "fixed");
    fontLoaded_ = font_ != nullptr;
    if (fontLoaded_) {
      XSetFont(display_, gc_, font_->fid);
    } else {
      // Without the named font, the GC's own (the server's default) still shows the text.
      font_ = XQueryFont(display_, XGContextFromGC(gc_));
    }
    Layout();
    CreateWindow(owner, caption);
  }

  ~MessageBox() {
    XFreeGC(display_, gc_);
    if (fontLoaded_) {
      XFreeFont(display_, font_);
    } else if (font_ != nullptr) {
      XFreeFontInfo(nullptr, font_, 1);
    }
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
  int TextWidth(const std::string& line) const {
    if (font_ == nullptr) {
      return static_cast<int>(line.size()) * kFallbackCharWidth;
    }
    return XTextWidth(font_, line.c_str(), static_cast<int>(line.size()));
  }

  int LineHeight() const {
    return font_ != nullptr ? font_->ascent + font_->descent : kFallbackLineHeight;
  }

  void Layout() {
    int textWidth = 0;
    for (const std::string& line : lines_) {
      textWidth = std::max(textWidth, TextWidth(line));
    }
    textX_ = kMargin + (errorSign_ ? kIconSize + kIconGap : 0);
    const int textHeight = static_cast<int>(lines_.size()) * LineHeight();
    const int contentHeight = std::max(errorSign_ ? kIconSize : 0, textHeight);
    textY_ = kMargin + (contentHeight - textHeight) / 2;
    width_ = std::max({kMinimumWidth, textX_ + textWidth + kMargin, kButtonWidth + 2 * kMargin});
    height_ = kMargin + contentHeight + kMargin + kButtonHeight + kMargin;
    button_ = x11::OkButtonIn(width_, height_);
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
    red_ = Colour(display_, 0xCCCC, 0x1111, 0x1111, BlackPixel(display_, screen), &colours_);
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
        break;
      case ButtonRelease:
        done_ = pressed_ && event.xbutton.button == Button1 &&
                InButton(event.xbutton.x, event.xbutton.y);
        pressed_ = false;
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
    const unsigned long black = BlackPixel(display_, screen);
    const unsigned long white = WhitePixel(display_, screen);
    if (errorSign_) {
      DrawErrorSign(white);
    }
    XSetForeground(display_, gc_, black);
    if (font_ != nullptr) {
      int baseline = textY_ + font_->ascent;
      for (const std::string& line : lines_) {
        XDrawString(display_, window_, gc_, textX_, baseline, line.c_str(),
                    static_cast<int>(line.size()));
        baseline += LineHeight();
      }
    }
    DrawButton(black, white);
    XFlush(display_);
  }

  // A red disc with a white diagonal cross.
  void DrawErrorSign(unsigned long white) {
    constexpr int kInset = 10;
    constexpr int kStroke = 4;
    XSetForeground(display_, gc_, red_);
    XFillArc(display_, window_, gc_, kMargin, kMargin, kIconSize, kIconSize, 0, 360 * 64);
    XSetForeground(display_, gc_, white);
    XSetLineAttributes(display_, gc_, kStroke, LineSolid, CapRound, JoinRound);
    const int low = kInset;
    const int high = kIconSize - kInset;
    XDrawLine(display_, window_, gc_, kMargin + low, kMargin + low, kMargin + high, kMargin + high);
    XDrawLine(display_, window_, gc_, kMargin + high, kMargin + low, kMargin + low, kMargin + high);
    XSetLineAttributes(display_, gc_, 0, LineSolid, CapButt, JoinMiter);
  }

  void DrawButton(unsigned long black, unsigned long white) {
    XSetForeground(display_, gc_, white);
    XFillRectangle(display_, window_, gc_, button_.x, button_.y, button_.width, button_.height);
    XSetForeground(display_, gc_, black);
    XDrawRectangle(display_, window_, gc_, button_.x, button_.y, button_.width - 1,
                   button_.height - 1);
    if (font_ != nullptr) {
      static const char kLabel[] = "OK";
      const int labelWidth = XTextWidth(font_, kLabel, 2);
      const int baseline = button_.y + (button_.height + font_->ascent - font_->descent) / 2;
      XDrawString(display_, window_, gc_, button_.x + (button_.width - labelWidth) / 2, baseline,
                  kLabel, 2);
    }
  }

  Display* display_;
  std::vector<std::string> lines_;
  bool errorSign_;
  XFontStruct* font_ = nullptr;
  bool fontLoaded_ = false;  // loaded by name; else the GC's default font, as queried
  std::vector<unsigned long> colours_;
  bool held_[256] = {};        // down since before the box had the keyboard
  bool keyPressed_[256] = {};  // a dismissing key pressed while it had it
  bool destroyed_ = false;
  Window window_ = 0;
  GC gc_ = nullptr;
  unsigned long background_ = 0;
  unsigned long red_ = 0;
  int width_ = 0;
  int height_ = 0;
  int textX_ = 0;
  int textY_ = 0;
  x11::BoxRect button_ = {};
  bool pressed_ = false;
  bool done_ = false;
};

}  // namespace

namespace x11 {

BoxRect OkButtonIn(int boxWidth, int boxHeight) {
  return {(boxWidth - kButtonWidth) / 2, boxHeight - kMargin - kButtonHeight, kButtonWidth,
          kButtonHeight};
}

void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign) {
  MessageBox box(Connection(), owner, text, caption, errorSign);
  box.Run();
}

}  // namespace x11
