// The frame of our own, with libdecor: its context on the compositor's connection (its events
// come on the default queue, which the backend dispatches), the configure answered with the
// content size, and the outer size asked for kept by measuring the frame libdecor draws.
#include "platform/wayland/wl_decor.h"

#include <libdecor.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/common/report.h"
#include "platform/wayland/wl_display.h"

namespace {

struct FramedWindow {
  HWND__* window;
  wayland::FrameHandlers handlers;
  libdecor_frame* frame = nullptr;
};
std::vector<std::unique_ptr<FramedWindow>> g_framed;

void OnDecorError(libdecor*, libdecor_error, const char* message) {
  platform::Report("Wayland", "the window frame failed: %s", message);
}

// How much the frame adds to the content: the title bar above it and the border about it.
void FrameExtents(libdecor_frame* frame, int* width, int* height) {
  int left = 0;
  int top = 0;
  libdecor_frame_translate_coordinate(frame, 0, 0, &left, &top);
  *width = 2 * left;
  *height = top + left;
}

void CommitContentSize(libdecor_frame* frame, libdecor_configuration* configuration, int width,
                       int height) {
  libdecor_state* state = libdecor_state_new(width, height);
  libdecor_frame_commit(frame, state, configuration);
  libdecor_state_free(state);
}

// Whether the compositor shows none of the window for now (xdg-shell's suspended state).
bool IsSuspended(libdecor_configuration* configuration) {
#if defined(SMOKE_LIBDECOR_SUSPENDED)
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  return libdecor_configuration_get_window_state(configuration, &state) &&
         (state & LIBDECOR_WINDOW_STATE_SUSPENDED) != 0;
#else
  (void)configuration;
  return false;
#endif
}

void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* user) {
  auto* framed = static_cast<FramedWindow*>(user);
  HWND__* window = framed->window;
  const bool suspended = IsSuspended(configuration);
  int width = 0;
  int height = 0;
  const bool sized =
      libdecor_configuration_get_content_size(configuration, frame, &width, &height) && width > 0 &&
      height > 0;
  if (!sized) {
    // The frame is known once a state has been committed: the first time, the whole size is
    // committed (which answers the configure), the frame measured, and the content's share of
    // it committed after.
    int frameWidth = 0;
    int frameHeight = 0;
    FrameExtents(frame, &frameWidth, &frameHeight);
    if (frameWidth == 0 && frameHeight == 0) {
      CommitContentSize(frame, configuration, window->outerWidth, window->outerHeight);
      configuration = nullptr;
      FrameExtents(frame, &frameWidth, &frameHeight);
    }
    width = window->outerWidth - frameWidth;
    height = window->outerHeight - frameHeight;
  }
  framed->handlers.configure(window, width, height, suspended);
  CommitContentSize(frame, configuration, width, height);
}

void OnClose(libdecor_frame*, void* user) {
  auto* framed = static_cast<FramedWindow*>(user);
  framed->handlers.close(framed->window);
}

void OnCommit(libdecor_frame*, void*) {
  // The next frame drawn commits the surface.
}

libdecor_frame_interface* FrameInterface() {
  static libdecor_frame_interface interface = {};
  interface.configure = OnConfigure;
  interface.close = OnClose;
  interface.commit = OnCommit;
  return &interface;
}

}  // namespace

namespace wayland {

libdecor_frame* FrameWindow(HWND__* window, wl_surface* surface, const FrameHandlers& handlers,
                            const char* title, const char* appId) {
  libdecor* context = DecorContext();
  if (context == nullptr) {
    return nullptr;
  }
  g_framed.push_back(std::make_unique<FramedWindow>(FramedWindow{window, handlers}));
  FramedWindow* framed = g_framed.back().get();
  libdecor_frame* frame = libdecor_decorate(context, surface, FrameInterface(), framed);
  if (frame == nullptr) {
    g_framed.pop_back();
    return nullptr;
  }
  framed->frame = frame;
  libdecor_frame_set_title(frame, title);
  libdecor_frame_set_app_id(frame, appId);
  libdecor_frame_map(frame);
  return frame;
}

libdecor* DecorContext() {
  static libdecor_interface interface = {};
  static libdecor* context = nullptr;
  if (context == nullptr && Connection() != nullptr) {
    interface.error = OnDecorError;
    context = libdecor_new(Connection(), &interface);
  }
  return context;
}

xdg_toplevel* ToplevelOf(libdecor_frame* frame) {
  return libdecor_frame_get_xdg_toplevel(frame);
}

void ReleaseFrame(libdecor_frame* frame) {
  libdecor_frame_unref(frame);
  g_framed.erase(std::remove_if(g_framed.begin(), g_framed.end(),
                                [frame](const std::unique_ptr<FramedWindow>& framed) {
                                  return framed->frame == frame;
                                }),
                 g_framed.end());
}

}  // namespace wayland
