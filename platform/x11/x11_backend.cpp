// The X11 backend as the shared layer sees it: Xlib windows and events, GLX pixel formats and
// contexts, and the core-X message box, gathered into one table.
#include "platform/x11/x11_backend.h"

#include "platform/x11/glx_context.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_messagebox.h"
#include "platform/x11/x11_window.h"

namespace {

bool ConnectToServer() {
  return x11::Connect() != nullptr;
}

bool WaitOnConnection(int timeoutMs) {
  return x11::WaitForEvents(x11::Connection(), timeoutMs);
}

// The drawable first, then the window it draws into.
void ReleaseWindow(HWND__* window, bool gone) {
  x11::ReleaseSurface(window, gone);
  x11::DestroyNativeWindow(window, gone);
}

}  // namespace

namespace x11 {

const platform::WindowSystem kWindowSystem = {
    "X11",              // name
    ConnectToServer,    // connect
    RealizeWindow,      // realizeWindow
    ShowNativeWindow,   // showWindow
    ReleaseWindow,      // destroyWindow
    TakeInEvents,       // takeInEvents
    WaitOnConnection,   // waitForEvents
    ShowMessageBox,     // messageBox
    BitsPerPixel,       // bitsPerPixel
    ChoosePixelFormat,  // choosePixelFormat
    SetPixelFormat,     // setPixelFormat
    SwapBuffers,        // swapBuffers
    CreateContext,      // createContext
    MakeCurrent,        // makeCurrent
    DeleteContext,      // deleteContext
};

}  // namespace x11
