// The Wayland backend as the shared layer sees it: xdg-shell windows and events, EGL pixel
// formats and contexts, gathered into one table. It is tried first, and keeps its reason for
// not answering until X11 has not answered either.
#include "platform/wayland/wl_backend.h"

#include "platform/wayland/egl_context.h"
#include "platform/wayland/wl_display.h"
#if defined(SMOKE_WAYLAND_BOX)
#include "platform/wayland/wl_messagebox.h"
#endif
#include "platform/wayland/wl_window.h"

namespace {

// The EGL surface first, then the window it draws into.
void ReleaseWindow(HWND__* window, bool gone) {
  wayland::ReleaseSurface(window);
  wayland::DestroyNativeWindow(window, gone);
}

#if !defined(SMOKE_WAYLAND_BOX)
// Without cairo and pango the text is only on standard error, where it always goes.
void ShowMessageBox(HWND__*, const std::string&, const std::string&, bool) {}
#endif

}  // namespace

namespace wayland {

const platform::WindowSystem kWindowSystem = {
    "Wayland",         // name
    Connect,           // connect
    RealizeWindow,     // realizeWindow
    ShowNativeWindow,  // showWindow
    ReleaseWindow,     // destroyWindow
    TakeInEvents,      // takeInEvents
    WaitForEvents,     // waitForEvents
#if defined(SMOKE_WAYLAND_BOX)
    wayland::ShowMessageBox,  // messageBox
#else
    ShowMessageBox,  // messageBox
#endif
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
