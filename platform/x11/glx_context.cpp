// Pixel formats and rendering contexts over GLX 1.3: a pixel format is a frame-buffer
// configuration, numbered from 1 in the order glXGetFBConfigs lists them, and a window draws
// through a GLX window made for the configuration it was given. The drawable hangs on the
// window's X11 record; the backend's table releases it when the window goes.
#include "platform/x11/glx_context.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/common/report.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"

// A window's drawing surface: the configuration of its pixel format and the GLX window made
// for it.
struct x11::GlxSurface {
  GLXFBConfig config = nullptr;
  GLXWindow drawable = 0;
};

namespace {

// Says in one line why OpenGL cannot be had. Xvfb, for one, offers no GLX on an 8-bit screen.
bool GlxIsUsable(Display* display) {
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    if (depth <= 8) {
      platform::Report("GLX", "the X server has no GLX extension (its screen is %d bits deep)",
                       depth);
    } else {
      platform::Report("GLX", "the X server has no GLX extension");
    }
    return false;
  }
  int major = 0;
  int minor = 0;
  if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
    platform::Report("GLX", "version 1.3 or later is required; the X server has %d.%d", major,
                     minor);
    return false;
  }
  return true;
}

Display* DisplayWithGlx() {
  Display* display = x11::Connection();
  if (display == nullptr) {
    return nullptr;
  }
  static int usable = -1;
  if (usable < 0) {
    usable = GlxIsUsable(display) ? 1 : 0;
  }
  return usable == 1 ? display : nullptr;
}

// The screen's configurations, freed with the list; the configurations themselves belong to
// the connection and stay valid while it is open.
struct ConfigList {
  GLXFBConfig* configs = nullptr;
  int count = 0;
  ConfigList(Display* display) {
    configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    if (configs == nullptr) {
      count = 0;
    }
  }
  ~ConfigList() {
    if (configs != nullptr) {
      XFree(configs);
    }
  }
  ConfigList(const ConfigList&) = delete;
  ConfigList& operator=(const ConfigList&) = delete;
};

int Attribute(Display* display, GLXFBConfig config, int attribute) {
  int value = 0;
  glXGetFBConfigAttrib(display, config, attribute, &value);
  return value;
}

// Bits per pixel of the screen's pixmap format for a depth: what a pixel of that depth takes
// in memory (32 for depth 24), the measure a device's colour depth is given in.
int BitsPerPixelForDepth(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) {
      bits = formats[i].bits_per_pixel;
    }
  }
  if (formats != nullptr) {
    XFree(formats);
  }
  return bits;
}

// What the descriptor requires of a configuration.
bool Satisfies(Display* display, GLXFBConfig config, const PIXELFORMATDESCRIPTOR& descriptor) {
  // A DirectColor visual would draw through a colormap that nobody fills in.
  if (Attribute(display, config, GLX_VISUAL_ID) == 0 ||
      Attribute(display, config, GLX_X_VISUAL_TYPE) != GLX_TRUE_COLOR ||
      Attribute(display, config, GLX_X_RENDERABLE) != True ||
      Attribute(display, config, GLX_LEVEL) != 0 ||
      Attribute(display, config, GLX_STEREO) != False) {
    return false;
  }
  if (descriptor.iPixelType != PFD_TYPE_RGBA ||
      (Attribute(display, config, GLX_RENDER_TYPE) & GLX_RGBA_BIT) == 0) {
    return false;
  }
  if ((descriptor.dwFlags & PFD_DRAW_TO_WINDOW) != 0 &&
      (Attribute(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) == 0) {
    return false;
  }
  if ((descriptor.dwFlags & PFD_DOUBLEBUFFER) != 0 &&
      Attribute(display, config, GLX_DOUBLEBUFFER) != True) {
    return false;
  }
  return Attribute(display, config, GLX_DEPTH_SIZE) >= descriptor.cDepthBits;
}

// How far a configuration is from the descriptor; smaller is better, compared field by field
// in order of importance.
struct Distance {
  int caveat;        // conformant and fast first
  int alpha;         // alpha bits away from those asked for (none, for this program)
  int depth;         // depth bits beyond those asked for
  int colour;        // bits per pixel away from cColorBits
  int foreignDepth;  // 1 when the visual's depth is not the screen's
  int extras;        // accumulation, stencil, auxiliary buffers or samples not asked for

  bool operator<(const Distance& other) const {
    return std::tie(caveat, alpha, depth, colour, foreignDepth, extras) <
           std::tie(other.caveat, other.alpha, other.depth, other.colour, other.foreignDepth,
                    other.extras);
  }
  // Already behind on the fields that come first: the rest cannot make up for it.
  bool LeadsBehind(const Distance& other) const {
    return std::tie(caveat, alpha, depth) > std::tie(other.caveat, other.alpha, other.depth);
  }
};

int CaveatRank(int caveat) {
  switch (caveat) {
    case GLX_NONE:
      return 0;
    case GLX_SLOW_CONFIG:
      return 1;
    default:
      return 2;
  }
}

// The fields that come first. Each attribute query costs Mesa a walk of the screen's whole
// configuration list, so the rest is measured only for configurations still in the running.
Distance MeasureLeading(Display* display, GLXFBConfig config,
                        const PIXELFORMATDESCRIPTOR& descriptor) {
  Distance distance = {};
  distance.caveat = CaveatRank(Attribute(display, config, GLX_CONFIG_CAVEAT));
  distance.alpha = std::abs(Attribute(display, config, GLX_ALPHA_SIZE) - descriptor.cAlphaBits);
  distance.depth = Attribute(display, config, GLX_DEPTH_SIZE) - descriptor.cDepthBits;
  return distance;
}

void MeasureRest(Display* display, GLXFBConfig config, const PIXELFORMATDESCRIPTOR& descriptor,
                 Distance* measured) {
  Distance& distance = *measured;
  int visualDepth = 0;
  if (XVisualInfo* visual = glXGetVisualFromFBConfig(display, config)) {
    visualDepth = visual->depth;
    XFree(visual);
  }
  distance.colour = std::abs(BitsPerPixelForDepth(display, visualDepth) - descriptor.cColorBits);
  distance.foreignDepth = visualDepth != DefaultDepth(display, DefaultScreen(display)) ? 1 : 0;
  const int accum = Attribute(display, config, GLX_ACCUM_RED_SIZE) +
                    Attribute(display, config, GLX_ACCUM_GREEN_SIZE) +
                    Attribute(display, config, GLX_ACCUM_BLUE_SIZE) +
                    Attribute(display, config, GLX_ACCUM_ALPHA_SIZE);
  distance.extras = (accum > descriptor.cAccumBits ? 1 : 0) +
                    (Attribute(display, config, GLX_STENCIL_SIZE) > descriptor.cStencilBits) +
                    (Attribute(display, config, GLX_AUX_BUFFERS) > descriptor.cAuxBuffers) +
                    (Attribute(display, config, GLX_SAMPLES) > 0 ? 1 : 0);
}

x11::GlxSurface* SurfaceOf(const HWND__* window) {
  const x11::WindowData* data = x11::Native(window);
  return data != nullptr ? data->surface : nullptr;
}

void ReleaseCurrent(Display* display) {
  glXMakeContextCurrent(display, None, None, nullptr);
}

}  // namespace

namespace x11 {

void ReleaseSurface(HWND__* window, bool gone) {
  WindowData* data = Native(window);
  Display* display = Connection();
  if (data == nullptr || data->surface == nullptr) {
    return;
  }
  if (glXGetCurrentDrawable() == data->surface->drawable) {
    ReleaseCurrent(display);
  }
  if (gone) {
    ForgetResource(data->surface->drawable);
  } else {
    glXDestroyWindow(display, data->surface->drawable);
  }
  delete data->surface;
  data->surface = nullptr;
}

int BitsPerPixel() {
  Display* display = Connection();
  return BitsPerPixelForDepth(display, DefaultDepth(display, DefaultScreen(display)));
}

int ChoosePixelFormat(const PIXELFORMATDESCRIPTOR& descriptor) {
  Display* display = DisplayWithGlx();
  if (display == nullptr) {
    return 0;
  }
  const ConfigList list(display);
  int best = 0;
  Distance bestDistance = {};
  for (int i = 0; i < list.count; ++i) {
    if (!Satisfies(display, list.configs[i], descriptor)) {
      continue;
    }
    Distance distance = MeasureLeading(display, list.configs[i], descriptor);
    if (best != 0 && distance.LeadsBehind(bestDistance)) {
      continue;
    }
    MeasureRest(display, list.configs[i], descriptor, &distance);
    if (best == 0 || distance < bestDistance) {
      best = i + 1;
      bestDistance = distance;
    }
  }
  if (best == 0) {
    platform::Report("GLX", "no visual with OpenGL for the pixel format asked for");
  }
  return best;
}

bool SetPixelFormat(HWND__* window, int format) {
  Display* display = DisplayWithGlx();
  if (display == nullptr) {
    return false;
  }
  const ConfigList list(display);
  if (format > list.count) {
    return false;
  }
  GLXFBConfig config = list.configs[format - 1];
  if ((Attribute(display, config, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) == 0) {
    return false;
  }
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
  if (visual == nullptr) {
    return false;
  }
  const bool provided = ProvideNativeWindow(window, visual->visual, visual->depth);
  XFree(visual);
  if (!provided) {
    return false;
  }
  WindowData* data = Native(window);
  TrapErrors();
  const GLXWindow drawable = glXCreateWindow(display, config, data->handle, nullptr);
  if (UntrapErrors() != Success || drawable == 0) {
    platform::Report("GLX", "cannot create a drawable for pixel format %d", format);
    return false;
  }
  data->surface = new GlxSurface{config, drawable};
  return true;
}

bool SwapBuffers(HWND__* window) {
  const GlxSurface* surface = SurfaceOf(window);
  if (surface == nullptr) {
    return false;
  }
  glXSwapBuffers(Connection(), surface->drawable);
  return true;
}

void* CreateContext(HWND__* window) {
  const GlxSurface* surface = SurfaceOf(window);
  Display* display = DisplayWithGlx();
  if (display == nullptr || surface == nullptr) {
    return nullptr;
  }
  TrapErrors();
  GLXContext context = glXCreateNewContext(display, surface->config, GLX_RGBA_TYPE, nullptr, True);
  if (UntrapErrors() != Success || context == nullptr) {
    if (context != nullptr) {
      glXDestroyContext(display, context);
    }
    platform::Report("GLX", "the X server refused the rendering context");
    return nullptr;
  }
  return context;
}

bool MakeCurrent(HWND__* window, void* context) {
  Display* display = Connection();
  if (window == nullptr) {
    if (glXGetCurrentContext() != nullptr) {
      ReleaseCurrent(display);
    }
    return true;
  }
  const GlxSurface* surface = SurfaceOf(window);
  if (surface == nullptr) {
    return false;
  }
  TrapErrors();
  const Bool made = glXMakeContextCurrent(display, surface->drawable, surface->drawable,
                                          static_cast<GLXContext>(context));
  if (UntrapErrors() != Success || !made) {
    platform::Report("GLX", "the rendering context cannot be made current");
    return false;
  }
  return true;
}

void DeleteContext(void* context) {
  Display* display = Connection();
  if (glXGetCurrentContext() == context) {
    ReleaseCurrent(display);
  }
  glXDestroyContext(display, static_cast<GLXContext>(context));
}

}  // namespace x11
