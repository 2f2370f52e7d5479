// Texture::LoadJpeg's calls into the JPEG library on each of its paths: which calls it makes,
// in order, and what the texture holds afterwards. The decoder is the real one; the link
// (--wrap, see tests/CMakeLists.txt) routes the texture's calls through the recorders below,
// which can also make the library fail where a real file cannot.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "gl_test.h"
#include "jpeg_fixtures.h"
#include "platform/jpeg/ijl.h"
#include "texture/texture.h"

// Under AddressSanitizer an allocation too large to be had ends the process unless told to
// return null, as malloc does without it; the load's no-buffer path needs that null.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

std::vector<std::string> g_calls;
bool g_initFails = false;
bool g_claimHugeSize = false;

}  // namespace

// The library's own entry points, and the recorders the texture's references are bound to. The
// names are the functions' linkage names.
int RealIjlInit(JPEG_CORE_PROPERTIES* props) __asm__("__real__Z7ijlInitP20JPEG_CORE_PROPERTIES");
int RealIjlRead(JPEG_CORE_PROPERTIES* props,
                IJLIOTYPE iotype) __asm__("__real__Z7ijlReadP20JPEG_CORE_PROPERTIES9IJLIOTYPE");
int RealIjlFree(JPEG_CORE_PROPERTIES* props) __asm__("__real__Z7ijlFreeP20JPEG_CORE_PROPERTIES");
int RecordedIjlInit(JPEG_CORE_PROPERTIES* props) __asm__(
    "__wrap__Z7ijlInitP20JPEG_CORE_PROPERTIES");
int RecordedIjlRead(JPEG_CORE_PROPERTIES* props,
                    IJLIOTYPE iotype) __asm__("__wrap__Z7ijlReadP20JPEG_CORE_PROPERTIES9IJLIOTYPE");
int RecordedIjlFree(JPEG_CORE_PROPERTIES* props) __asm__(
    "__wrap__Z7ijlFreeP20JPEG_CORE_PROPERTIES");

int RecordedIjlInit(JPEG_CORE_PROPERTIES* props) {
  g_calls.push_back("ijlInit");
  return g_initFails ? IJL_INVALID_ARGUMENT : RealIjlInit(props);
}

int RecordedIjlRead(JPEG_CORE_PROPERTIES* props, IJLIOTYPE iotype) {
  g_calls.push_back("ijlRead " + std::to_string(static_cast<int>(iotype)));
  const int status = RealIjlRead(props, iotype);
  if (status == IJL_OK && iotype == IJL_JFILE_READPARAMS && g_claimHugeSize) {
    // A size whose pixel buffer cannot be had.
    props->JPGWidth = INT_MAX;
    props->JPGHeight = INT_MAX;
  }
  return status;
}

int RecordedIjlFree(JPEG_CORE_PROPERTIES* props) {
  g_calls.push_back("ijlFree");
  return RealIjlFree(props);
}

namespace {

using Calls = std::vector<std::string>;
using jpeg_fixtures::TempDir;

class JpegCallsTest : public OffscreenGlTest<64, 64> {
 protected:
  void SetUp() override {
    OffscreenGlTest::SetUp();
    g_calls.clear();
    g_initFails = false;
    g_claimHugeSize = false;
  }
  TempDir dir_;
};

GLint BoundTexture() {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  return bound;
}

GLint LevelZeroWidth() {
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  return width;
}

TEST_F(JpegCallsTest, EachPathMakesItsCallsAndEndsInItsImage) {
  jpeg_fixtures::FixtureOptions options;
  options.width = 32;
  options.height = 16;
  const std::vector<uint8_t> jpeg = jpeg_fixtures::MakeJpeg(options);
  const std::string good = jpeg_fixtures::WriteTempFile(dir_, "good.jpg", jpeg);
  // Cut in its scan data: the header reads, the image does not.
  jpeg_fixtures::FixtureOptions large;
  large.width = 64;
  large.height = 64;
  const std::vector<uint8_t> whole = jpeg_fixtures::MakeJpeg(large);
  const std::string truncated = jpeg_fixtures::WriteTempFile(
      dir_, "cut.jpg", jpeg_fixtures::Truncated(whole, whole.size() * 3 / 4));
  const Calls paramsOnly = {"ijlInit", "ijlRead 0", "ijlFree"};
  const Calls bothReads = {"ijlInit", "ijlRead 0", "ijlRead 2", "ijlFree"};
  struct Path {
    const char* name;
    std::string file;
    bool claimHugeSize;
    Calls calls;
    bool result;
    int width;  // of the texture's level 0, and of the object
  };
  const Path paths[] = {
      {"parameter read fails", dir_.File("missing.jpg"), false, paramsOnly, false, 2},
      {"no pixel buffer to be had", good, true, paramsOnly, false, 2},
      {"whole-image read fails", truncated, false, bothReads, false, 2},
      {"success", good, false, bothReads, true, 32},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    g_calls.clear();
    g_claimHugeSize = path.claimHugeSize;
    Texture texture;
    EXPECT_EQ(texture.LoadJpeg(path.file.c_str(), false), path.result);
    EXPECT_EQ(g_calls, path.calls);
    EXPECT_EQ(texture.width, path.width);
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(texture.textureId - 1));
    EXPECT_EQ(LevelZeroWidth(), path.width);
  }
}

TEST_F(JpegCallsTest, FailedInitEndsTheLoadAtOnceWithTheNameBoundAndNoImage) {
  g_initFails = true;
  Texture texture;
  texture.width = 7;
  texture.height = 9;
  EXPECT_FALSE(texture.LoadJpeg(dir_.File("any.jpg").c_str(), false));
  EXPECT_EQ(g_calls, (Calls{"ijlInit"})) << "no read, and no ijlFree after a failed ijlInit";
  EXPECT_EQ(texture.width, 7);
  EXPECT_EQ(texture.height, 9);
  ASSERT_NE(texture.textureId, 0u);
  texture.Bind();
  EXPECT_EQ(BoundTexture(), static_cast<GLint>(texture.textureId - 1));
  EXPECT_EQ(LevelZeroWidth(), 0) << "no image uploaded";
}

}  // namespace
