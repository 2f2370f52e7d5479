// The pixel-format choice never takes a DirectColor configuration. Mesa on Xvfb offers none,
// so this binary is linked with --wrap=glXGetFBConfigAttrib: the wrapper below reports
// DirectColor for the configurations the test names, and the real answer for all else.
#include <GL/gl.h>
#include <gtest/gtest.h>

// After gtest: Xlib's None and Bool macros would break gtest's own names.
#include <GL/glx.h>

#include <set>

#include "layer_fixture.h"

namespace {

// The GLX_FBCONFIG_IDs of the configurations to be reported as DirectColor.
std::set<int> g_directColour;

}  // namespace

extern "C" int __real_glXGetFBConfigAttrib(Display* display, GLXFBConfig config, int attribute,
                                           int* value);

extern "C" int __wrap_glXGetFBConfigAttrib(Display* display, GLXFBConfig config, int attribute,
                                           int* value) {
  const int status = __real_glXGetFBConfigAttrib(display, config, attribute, value);
  if (status == Success && attribute == GLX_X_VISUAL_TYPE) {
    int id = 0;
    __real_glXGetFBConfigAttrib(display, config, GLX_FBCONFIG_ID, &id);
    if (g_directColour.count(id) != 0) {
      *value = GLX_DIRECT_COLOR;
    }
  }
  return status;
}

namespace {

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

using DirectColourTest = layer_test::LayerTest;

// What the configuration of a pixel format (counted from 1) says, through the wrapper.
int Attribute(int format, int attribute) {
  Display* display = XOpenDisplay(nullptr);
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
  int value = 0;
  if (format >= 1 && format <= count) {
    glXGetFBConfigAttrib(display, configs[format - 1], attribute, &value);
  }
  XFree(configs);
  XCloseDisplay(display);
  return value;
}

// Each round reports the last winner as DirectColor: the next choice is another, TrueColor
// one, as long as TrueColor ones are left that fit.
TEST_F(DirectColourTest, NeverChoosesADirectColorConfiguration) {
  HWND hwnd = layer_test::CreateRecordedWindow("Direct colour");
  HDC hdc = GetDC(hwnd);
  ASSERT_NE(hdc, nullptr);
  const PIXELFORMATDESCRIPTOR descriptor = layer_test::ProgramDescriptor(hdc);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int format = ChoosePixelFormat(hdc, &descriptor);
    ASSERT_GT(format, 0) << "no TrueColor configuration chosen";
    EXPECT_EQ(Attribute(format, GLX_X_VISUAL_TYPE), GLX_TRUE_COLOR);
    const int id = Attribute(format, GLX_FBCONFIG_ID);
    EXPECT_EQ(g_directColour.count(id), 0u) << "chose DirectColor configuration " << id;
    g_directColour.insert(id);
  }
  g_directColour.clear();
}

}  // namespace
