// Pixel formats and rendering contexts on a real X server with Mesa's GLX: the format the
// program's descriptor gets, the window's visual after SetPixelFormat, and fixed-function
// drawing that reaches the window through SwapBuffers.
#include <GL/gl.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break gtest's own names.
#include <GL/glx.h>

#include <climits>
#include <string>

#include "layer_fixture.h"
#include "platform/x11/x11_display.h"

namespace {

using layer_test::CreateRecordedWindow;
using layer_test::ProgramDescriptor;

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

constexpr unsigned kRed = 0xFF0000;
constexpr unsigned kGreen = 0x00FF00;

// The layer's configurations, counted from 1 as pixel formats are.
class Configs {
 public:
  Configs() {
    display_ = x11::Connection();
    configs_ = glXGetFBConfigs(display_, DefaultScreen(display_), &count_);
  }
  ~Configs() { XFree(configs_); }
  int count() const { return count_; }
  int Get(int format, int attribute) const {
    int value = 0;
    glXGetFBConfigAttrib(display_, configs_[format - 1], attribute, &value);
    return value;
  }
  // Could the program's descriptor be satisfied by this one, without alpha?
  bool Eligible(int format) const {
    return Get(format, GLX_DOUBLEBUFFER) == True && (Get(format, GLX_RENDER_TYPE) & GLX_RGBA_BIT) &&
           (Get(format, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) && Get(format, GLX_VISUAL_ID) != 0 &&
           Get(format, GLX_DEPTH_SIZE) >= 16 && Get(format, GLX_ALPHA_SIZE) == 0 &&
           Get(format, GLX_CONFIG_CAVEAT) == GLX_NONE;
  }

 private:
  Display* display_;
  GLXFBConfig* configs_;
  int count_ = 0;
};

using PixelFormatTest = layer_test::LayerTest;
using ContextTest = layer_test::LayerTest;

// A window with the program's pixel format and a rendering context current on it; the
// context is null when any step fails.
struct DrawingWindow {
  HWND hwnd = nullptr;
  HDC hdc = nullptr;
  HGLRC context = nullptr;
};

DrawingWindow MakeDrawingWindow(const char* title) {
  DrawingWindow made;
  made.hwnd = CreateRecordedWindow(title);
  made.hdc = GetDC(made.hwnd);
  const PIXELFORMATDESCRIPTOR descriptor = ProgramDescriptor(made.hdc);
  if (made.hdc != nullptr &&
      SetPixelFormat(made.hdc, ChoosePixelFormat(made.hdc, &descriptor), &descriptor)) {
    made.context = wglCreateContext(made.hdc);
  }
  if (made.context != nullptr && !wglMakeCurrent(made.hdc, made.context)) {
    wglDeleteContext(made.context);
    made.context = nullptr;
  }
  return made;
}

unsigned ReadPixel(int x, int y) {
  unsigned char rgb[3] = {};
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return static_cast<unsigned>(rgb[0]) << 16 | static_cast<unsigned>(rgb[1]) << 8 | rgb[2];
}

TEST_F(PixelFormatTest, ProgramDescriptorGetsTheClosestDoubleBufferedFormat) {
  HWND hwnd = CreateRecordedWindow("Pixel format");
  ASSERT_NE(hwnd, nullptr);
  HDC hdc = GetDC(hwnd);
  ASSERT_NE(hdc, nullptr);
  EXPECT_EQ(GetDC(hwnd), hdc) << "one device context per window";
  // The screen is 24 bits deep; each pixel takes 32 bits.
  EXPECT_EQ(GetDeviceCaps(hdc, BITSPIXEL), 32);

  const PIXELFORMATDESCRIPTOR descriptor = ProgramDescriptor(hdc);
  const int format = ChoosePixelFormat(hdc, &descriptor);
  const Configs configs;
  ASSERT_GE(format, 1);
  ASSERT_LE(format, configs.count());
  ASSERT_TRUE(configs.Eligible(format));
  for (int other = 1; other <= configs.count(); ++other) {
    if (configs.Eligible(other)) {
      EXPECT_GE(configs.Get(other, GLX_DEPTH_SIZE), configs.Get(format, GLX_DEPTH_SIZE))
          << "format " << other << " has a depth buffer closer to 16 bits";
    }
  }

  ASSERT_TRUE(SetPixelFormat(hdc, format, &descriptor));
  EXPECT_TRUE(SetPixelFormat(hdc, format, &descriptor)) << "the same format again is fine";
  EXPECT_FALSE(SetPixelFormat(hdc, format == 1 ? 2 : 1, &descriptor)) << "set only once";

  // The X window now has the format's visual, and still everything the desktop reads.
  ShowWindow(hwnd, SW_SHOW);
  XSync(x11::Connection(), False);
  xtest::Client client;
  const Window handle = client.WaitForName("Pixel format");
  ASSERT_NE(handle, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(client.display(), handle, &attributes));
  EXPECT_EQ(static_cast<int>(XVisualIDFromVisual(attributes.visual)),
            configs.Get(format, GLX_VISUAL_ID));
  EXPECT_EQ(client.TextProperty(handle, "_NET_WM_NAME"), "Pixel format");
  EXPECT_EQ(client.LongProperty(handle, "WM_PROTOCOLS").size(), 2u);
}

TEST_F(PixelFormatTest, ImpossibleRequestsAreRefused) {
  HWND hwnd = CreateRecordedWindow("No format");
  ASSERT_NE(hwnd, nullptr);
  HDC hdc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR deep = ProgramDescriptor(hdc);
  deep.cDepthBits = 255;
  PIXELFORMATDESCRIPTOR colourIndex = ProgramDescriptor(hdc);
  colourIndex.iPixelType = 1;
  EXPECT_EQ(ChoosePixelFormat(hdc, &deep), 0);
  EXPECT_EQ(ChoosePixelFormat(hdc, &colourIndex), 0);
  EXPECT_EQ(ChoosePixelFormat(nullptr, &deep), 0);

  const Configs configs;
  EXPECT_FALSE(SetPixelFormat(hdc, 0, &deep));
  EXPECT_FALSE(SetPixelFormat(hdc, configs.count() + 1, &deep));
  EXPECT_EQ(wglCreateContext(hdc), nullptr) << "no context without a pixel format";
}

TEST_F(ContextTest, FixedFunctionDrawingReachesTheWindow) {
  const DrawingWindow drawing = MakeDrawingWindow("Drawing");
  ASSERT_NE(drawing.context, nullptr);
  HWND hwnd = drawing.hwnd;
  HDC hdc = drawing.hdc;
  HGLRC context = drawing.context;

  // Red everywhere, a green immediate-mode quad over the middle half.
  glViewport(0, 0, 640, 480);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(0.0f, 1.0f, 0.0f);
  glBegin(GL_QUADS);
  glVertex3f(-0.5f, -0.5f, 0.0f);
  glVertex3f(0.5f, -0.5f, 0.0f);
  glVertex3f(0.5f, 0.5f, 0.0f);
  glVertex3f(-0.5f, 0.5f, 0.0f);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(ReadPixel(320, 240), kGreen);
  EXPECT_EQ(ReadPixel(5, 5), kRed);

  ShowWindow(hwnd, SW_SHOW);
  XSync(x11::Connection(), False);
  xtest::Client client;
  const Window handle = client.WaitForName("Drawing");
  ASSERT_NE(handle, 0u);
  ASSERT_TRUE(SwapBuffers(hdc));
  glFinish();
  XSync(x11::Connection(), False);
  int width = 0;
  int height = 0;
  const std::vector<unsigned> pixels = client.Capture(handle, &width, &height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  EXPECT_EQ(pixels[240 * 640 + 320], kGreen);
  EXPECT_EQ(pixels[5 * 640 + 5], kRed);

  ASSERT_TRUE(wglMakeCurrent(hdc, nullptr));
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_FALSE(wglDeleteContext(context)) << "already deleted";
  DestroyWindow(hwnd);
  EXPECT_FALSE(SwapBuffers(hdc)) << "the window and its drawable are gone";
}

// The window takes its drawable with it: a context still current on it is released first, so
// nothing is left drawing into a GLX window whose X window is gone.
TEST_F(ContextTest, DestroyingTheWindowReleasesItsDrawable) {
  const DrawingWindow drawing = MakeDrawingWindow("Destroyed while current");
  ASSERT_NE(drawing.context, nullptr);
  ASSERT_NE(glXGetCurrentDrawable(), 0u);

  ASSERT_TRUE(DestroyWindow(drawing.hwnd));
  EXPECT_EQ(glXGetCurrentDrawable(), 0u);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(drawing.context));
}

}  // namespace
