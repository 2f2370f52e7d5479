// The modal message box: a small X window of our own with the caption as its title, the text,
// an OK button and, for MB_ICONERROR, the error sign, all drawn with core X. While it waits it
// keeps the other windows' messages flowing, as a modal loop does. The text also goes to
// standard error, which is all there is when no display can be opened.
#include "platform/x11_messagebox.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/x11_display.h"
#include "platform/x11_messages.h"
#include "platform/x11_window.h"

namespace {

// Isolates the icon bits of the type argument, so MessageBoxA can compare the icon alone whatever
// other flags are set.
constexpr UINT kIconMask = 0x000000F0;
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinimumWidth = 220;
// How long the loop sleeps on the connection when nothing arrives; it bounds how often an
// invalid window of the program is sent WM_PAINT while the box is up.
constexpr int kIdleWaitMs = 100;
// Measures for laying out the text when the server has no "fixed" font.
constexpr int kFallbackCharWidth = 6;
constexpr int kFallbackLineHeight = 13;

// Never returns an empty list: an empty text gives one empty line, and a trailing newline gives an
// empty last line, so "a\n" becomes "a" and "".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // On the last line the count passed is npos itself, which makes substr take everything that is
    // left.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 1;
  }
}

// Channels run from 0 to 0xFFFF. The pixel comes from the default colormap, which suits the box
// because its window copies the root's visual; when the server cannot allocate the colour, the
// caller's fallback pixel is used.
unsigned long Colour(Display* display, unsigned short red, unsigned short green,
                     unsigned short blue, unsigned long fallback) {
  XColor colour = {};
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
  const Colormap colormap = DefaultColormap(display, DefaultScreen(display));
  return XAllocColor(display, colormap, &colour) ? colour.pixel : fallback;
}

// Owns its font, window and graphics context for as long as it lives, but only borrows the
// display, which the program's other windows share.
class MessageBox {
 public:
  MessageBox(Display* display, HWND owner, const std::string& text, const std::string& caption,
             bool errorSign)
      : display_(display), lines_(SplitLines(text)), errorSign_(errorSign) {
    // Null when the server lacks the font. The box then still opens and works, sized by the
    // fallback measures, but draws neither the text nor the button label.
    font_ = XLoadQueryFont(display_, "fixed");
    // Needs the font for measuring, and must come before CreateWindow, which reads the width and
    // height worked out here.
    Layout();
    CreateWindow(owner, caption);
  }

  ~MessageBox() {
    XFreeGC(display_, gc_);
    if (font_ != nullptr) {
      XFreeFont(display_, font_);
    }
    XDestroyWindow(display_, window_);
    // Pushes the destroy request out at once; otherwise the box could stay on screen until
    // something else flushed the connection.
    XFlush(display_);
  }

  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

  // Each round takes in X events first, then dispatches the messages they queued, then paints, so
  // the program's windows stay current while the box is up.
  void Run() {
    XMapRaised(display_, window_);
    XFlush(display_);
    while (!done_) {
      TakeInEvents();
      // A WM_QUIT ends the box and stays queued for the program's own loop.
      if (done_ || !x11::DispatchQueuedMessages()) {
        break;
      }
      x11::PaintInvalidWindows();
      // Events may already sit in Xlib's own queue, where waiting on the connection would not
      // notice them, so the loop sleeps only when that queue is empty. XPending also flushes
      // pending drawing.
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

  // With no font, the error sign and one line of 50 characters, the text is 300 wide and starts at
  // x = 16 + 32 + 12 = 60, so the width is 60 + 300 + 16 = 376. The content is 32 high, the text
  // starts at y = 16 + (32 - 13) / 2 = 25, and the height is 16 + 32 + 16 + 26 + 16 = 106.
  void Layout() {
    int textWidth = 0;
    for (const std::string& line : lines_) {
      textWidth = std::max(textWidth, TextWidth(line));
    }
    textX_ = kMargin + (errorSign_ ? kIconSize + kIconGap : 0);
    const int textHeight = static_cast<int>(lines_.size()) * LineHeight();
    const int contentHeight = std::max(errorSign_ ? kIconSize : 0, textHeight);
    // Centres text shorter than the sign beside it; taller text makes the difference zero and
    // starts at the margin.
    textY_ = kMargin + (contentHeight - textHeight) / 2;
    width_ = std::max({kMinimumWidth, textX_ + textWidth + kMargin, kButtonWidth + 2 * kMargin});
    height_ = kMargin + contentHeight + kMargin + kButtonHeight + kMargin;
    button_ = x11::OkButtonIn(width_, height_);
  }

  void CreateWindow(HWND owner, const std::string& caption) {
    const int screen = DefaultScreen(display_);
    background_ = Colour(display_, 0xEEEE, 0xEEEE, 0xEEEE, WhitePixel(display_, screen));
    red_ = Colour(display_, 0xCCCC, 0x1111, 0x1111, BlackPixel(display_, screen));
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = background_;
    // StructureNotifyMask brings the MapNotify that Handle uses to take the focus. Client messages
    // such as the close request arrive without being selected.
    attributes.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const int x = (DisplayWidth(display_, screen) - width_) / 2;
    const int y = (DisplayHeight(display_, screen) - height_) / 2;
    window_ =
        XCreateWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width_),
                      static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    x11::SetCommonProperties(display_, window_, caption, "MessageBox");
    SetFixedSize(x, y);
    const x11::Atoms& atoms = x11::GetAtoms();
    // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so the
    // atom is copied into one first.
    const long windowType = static_cast<long>(atoms.netWmWindowTypeDialog);
    XChangeProperty(display_, window_, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&windowType), 1);
    // A null or already destroyed owner finds no record, and the box is then simply not tied to
    // another window.
    HWND__* ownerWindow = x11::FindLiveWindow(owner);
    if (ownerWindow != nullptr) {
      XSetTransientForHint(display_, window_, ownerWindow->handle);
    }
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    if (font_ != nullptr) {
      XSetFont(display_, gc_, font_->fid);
    }
  }

  // The box does not resize; it asks to be centred on the screen.
  void SetFixedSize(int x, int y) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PSize | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    // Equal minimum and maximum sizes are how a window manager is told that a window cannot be
    // resized.
    hints->width = hints->min_width = hints->max_width = width_;
    hints->height = hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
  }

  // Stops as soon as the box is done, leaving later events queued for the program's own loop.
  // Events for other windows go through the layer's switch, so they still become messages.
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

  // The left and top edges count as inside, the right and bottom ones do not: a button at x = 148,
  // 80 wide, covers 148 to 227.
  bool InButton(int x, int y) const {
    return x >= button_.x && x < button_.x + button_.width && y >= button_.y &&
           y < button_.y + button_.height;
  }

  void Handle(XEvent& event) {
    switch (event.type) {
      case Expose:
        // The count tells how many more Expose events follow. Draw repaints everything, so once,
        // on the last of them, is enough.
        if (event.xexpose.count == 0) {
          Draw();
        }
        break;
      case MapNotify:
        // Without a window manager nobody else gives the box the keyboard.
        if (!x11::ManagerIsRunning()) {
          // Done only after MapNotify, since the server refuses the focus to a window that is not
          // viewable.
          XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        }
        break;
      case KeyPress: {
        // Index 0 gives the key's unshifted symbol, so holding Shift makes no difference.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        done_ = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
        break;
      }
      case ButtonPress:
        // A press outside the button, or with another mouse button, clears the flag, so its
        // release cannot close the box.
        pressed_ = event.xbutton.button == Button1 && InButton(event.xbutton.x, event.xbutton.y);
        break;
      case ButtonRelease:
        // A click counts only when both ends fall inside the button; dragging out before letting
        // go cancels it.
        done_ = pressed_ && event.xbutton.button == Button1 &&
                InButton(event.xbutton.x, event.xbutton.y);
        pressed_ = false;
        break;
      case ClientMessage:
        // Pings share the same message type as the close request, so they are answered first and
        // leave the box open.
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
      // XDrawString places text by its baseline, not its top, hence the added ascent.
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
    // X measures arc angles in 64ths of a degree, so this is a full circle.
    XFillArc(display_, window_, gc_, kMargin, kMargin, kIconSize, kIconSize, 0, 360 * 64);
    XSetForeground(display_, gc_, white);
    XSetLineAttributes(display_, gc_, kStroke, LineSolid, CapRound, JoinRound);
    const int low = kInset;
    const int high = kIconSize - kInset;
    XDrawLine(display_, window_, gc_, kMargin + low, kMargin + low, kMargin + high, kMargin + high);
    XDrawLine(display_, window_, gc_, kMargin + high, kMargin + low, kMargin + low, kMargin + high);
    // The context is shared with the rest of Draw; without this reset the button's outline would
    // come out 4 pixels thick.
    XSetLineAttributes(display_, gc_, 0, LineSolid, CapButt, JoinMiter);
  }

  void DrawButton(unsigned long black, unsigned long white) {
    XSetForeground(display_, gc_, white);
    XFillRectangle(display_, window_, gc_, button_.x, button_.y, button_.width, button_.height);
    XSetForeground(display_, gc_, black);
    // XDrawRectangle covers one pixel more than the size it is given in each direction, so the
    // outline is reduced by one to stay on the filled area.
    XDrawRectangle(display_, window_, gc_, button_.x, button_.y, button_.width - 1,
                   button_.height - 1);
    if (font_ != nullptr) {
      static const char kLabel[] = "OK";
      const int labelWidth = XTextWidth(font_, kLabel, 2);
      // Centres ascent plus descent in the button: with 11 and 2 in a height of 26, the baseline
      // is (26 + 11 - 2) / 2 = 17 below the top, leaving 6 pixels above and 7 below.
      const int baseline = button_.y + (button_.height + font_->ascent - font_->descent) / 2;
      XDrawString(display_, window_, gc_, button_.x + (button_.width - labelWidth) / 2, baseline,
                  kLabel, 2);
    }
  }

  Display* display_;
  std::vector<std::string> lines_;
  bool errorSign_;
  XFontStruct* font_ = nullptr;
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

// Centred across the box, one margin above its bottom edge: a 376 by 106 box puts the button at x
// = 148, y = 64.
BoxRect OkButtonIn(int boxWidth, int boxHeight) {
  return {(boxWidth - kButtonWidth) / 2, boxHeight - kMargin - kButtonHeight, kButtonWidth,
          kButtonHeight};
}

}  // namespace x11

// Blocks until the box is closed and returns IDOK however that happens, by button, key, close
// request or a waiting WM_QUIT. Null text becomes empty and a null caption becomes "Error".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text != nullptr ? text : "";
  const std::string title = caption != nullptr ? caption : "Error";
  std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
  std::fflush(stderr);
  Display* display = x11::Connect();
  if (display == nullptr) {
    return IDOK;
  }
  MessageBox box(display, owner, body, title, (type & kIconMask) == MB_ICONERROR);
  box.Run();
  return IDOK;
}
