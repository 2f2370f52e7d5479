// The Wayland backend as the shared layer sees it: xdg-shell windows and events, EGL pixel
// formats and contexts, gathered into one table. It is tried first, and keeps its reason for
// not answering until X11 has not answered either.
#include "platform/wayland/wl_backend.h"

#include "platform/wayland/egl_context.h"
#include "platform/wayland/wl_display.h"
#include "platform/wayland/wl_messagebox.h"
#include "platform/wayland/wl_window.h"

namespace {

// Without libdecor there is no frame for a box of our own: its line on standard error is all.
void MessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                bool errorSign) {
#if defined(SMOKE_LIBDECOR)
  wayland::ShowMessageBox(owner, text, caption, errorSign);
#else
  (void)owner;
  (void)text;
  (void)caption;
  (void)errorSign;
#endif
}

// The EGL surface first, then the window it draws into.
void ReleaseWindow(HWND__* window, bool gone) {
  wayland::ReleaseSurface(window);
  wayland::DestroyNativeWindow(window, gone);
}

}  // namespace

namespace wayland {

const platform::WindowSystem kWindowSystem = {
    "Wayland",          // name
    Connect,            // connect
    RealizeWindow,      // realizeWindow
    ShowNativeWindow,   // showWindow
    ReleaseWindow,      // destroyWindow
    TakeInEvents,       // takeInEvents
    WaitForEvents,      // waitForEvents
    MessageBox,         // messageBox
    BitsPerPixel,       // bitsPerPixel
    ChoosePixelFormat,  // choosePixelFormat
    SetPixelFormat,     // setPixelFormat
    SwapBuffers,        // swapBuffers
    CreateContext,      // createContext
    MakeCurrent,        // makeCurrent
    DeleteContext,      // deleteContext
    ReportRefusal,      // reportRefusal
};

}  // namespace wayland
