// The sprite texture on a real Mesa context, with real JPEG files: the texture object's calls,
// the uploaded images read back, and the fallback image.
#include "texture/texture.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_test.h"
#include "jpeg_fixtures.h"

// The texture-object calls, recorded here and passed on to the real libGL: definitions in the
// executable take precedence over the shared library's.
namespace {
std::vector<std::string> g_glCalls;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
void glGenTextures(GLsizei n, GLuint* textures) {
  g_glCalls.push_back("glGenTextures " + std::to_string(n));
  Real<void (*)(GLsizei, GLuint*)>("glGenTextures")(n, textures);
}
void glDeleteTextures(GLsizei n, const GLuint* textures) {
  g_glCalls.push_back("glDeleteTextures " + std::to_string(n) + " " + std::to_string(*textures));
  Real<void (*)(GLsizei, const GLuint*)>("glDeleteTextures")(n, textures);
}
void glBindTexture(GLenum target, GLuint texture) {
  g_glCalls.push_back("glBindTexture " + std::to_string(target) + " " + std::to_string(texture));
  Real<void (*)(GLenum, GLuint)>("glBindTexture")(target, texture);
}
void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
  g_glCalls.push_back("glTexParameterf " + std::to_string(target) + " " + std::to_string(name) +
                      " " + std::to_string(static_cast<int>(value)));
  Real<void (*)(GLenum, GLenum, GLfloat)>("glTexParameterf")(target, name, value);
}
}

namespace {

using jpeg_fixtures::FixtureOptions;
using jpeg_fixtures::StoredForm;
using jpeg_fixtures::TempDir;
using Calls = std::vector<std::string>;

class TextureTest : public OffscreenGlTest<64, 64> {
 protected:
  void SetUp() override {
    OffscreenGlTest::SetUp();
    g_glCalls.clear();
  }
  std::string WriteJpeg(const std::string& name, const FixtureOptions& options) {
    return jpeg_fixtures::WriteTempFile(dir_, name, jpeg_fixtures::MakeJpeg(options));
  }
  static GLint Level0(GLenum parameter) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    return value;
  }

  TempDir dir_;
};

TEST_F(TextureTest, CreateGeneratesBindsAndSetsWrapAndFilters) {
  Texture texture;
  EXPECT_TRUE(texture.Create("smoke.jpg"));
  ASSERT_EQ(g_glCalls.size(), 6u);
  EXPECT_EQ(g_glCalls[0], "glGenTextures 1");
  const GLuint name = texture.textureId - 1;
  EXPECT_GT(texture.textureId, 0u);
  EXPECT_EQ(g_glCalls[1], "glBindTexture 3553 " + std::to_string(name));
  EXPECT_EQ(g_glCalls[2], "glTexParameterf 3553 10242 10497");  // wrap S: repeat
  EXPECT_EQ(g_glCalls[3], "glTexParameterf 3553 10243 10497");  // wrap T: repeat
  EXPECT_EQ(g_glCalls[4], "glTexParameterf 3553 10240 9729");   // magnify: linear
  EXPECT_EQ(g_glCalls[5], "glTexParameterf 3553 10241 9985");   // minify: linear, nearest mipmap
  EXPECT_STREQ(texture.fileName, "smoke.jpg");
}

TEST_F(TextureTest, UnreadableFileUploadsTheCheckerboard) {
  const std::string notJpeg = jpeg_fixtures::WriteTempFile(dir_, "not.jpg", {'G', 'I', 'F', '8'});
  const std::string missing = dir_.File("missing.jpg");
  for (const std::string& file : {missing, notJpeg}) {
    SCOPED_TRACE(file);
    Texture texture;
    EXPECT_FALSE(texture.LoadJpeg(file.c_str(), false));
    EXPECT_EQ(texture.width, 2);
    EXPECT_EQ(texture.height, 2);
    texture.Bind();
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> texels = ReadTextureImage(GL_LUMINANCE, &width, &height);
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 2);
    // (0,0) and (1,1) black, (1,0) and (0,1) white.
    EXPECT_EQ(texels, (std::vector<uint8_t>{0, 255, 255, 0}));
    GLint levelOneWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
    EXPECT_EQ(levelOneWidth, 1) << "every mipmap level is built";
  }
}

// Each texel of level 0 against the colour the file means at the matching image position.
void ExpectImage(const FixtureOptions& options, int tolerance) {
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> texels = ReadTextureImage(GL_RGB, &width, &height);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  for (int ty = 0; ty < height; ++ty) {
    for (int tx = 0; tx < width; ++tx) {
      const int x = (2 * tx + 1) * options.width / (2 * width);
      const int y = (2 * ty + 1) * options.height / (2 * height);
      const jpeg_fixtures::Rgb want = jpeg_fixtures::ExpectedRgb(options, x, y);
      const uint8_t* texel = &texels[(static_cast<size_t>(ty) * width + tx) * 3];
      ASSERT_NEAR(texel[0], want.red, tolerance) << "texel " << tx << "," << ty;
      ASSERT_NEAR(texel[1], want.green, tolerance) << "texel " << tx << "," << ty;
      ASSERT_NEAR(texel[2], want.blue, tolerance) << "texel " << tx << "," << ty;
    }
  }
}

TEST_F(TextureTest, ColourImageWithOddRowLengthArrivesWithoutSlant) {
  // 101 x 3 bytes a row is not a multiple of 4: a four-byte row alignment would shear it.
  FixtureOptions options;
  options.width = 101;
  options.height = 37;
  const std::string file = WriteJpeg("odd.jpg", options);
  Texture texture;
  EXPECT_TRUE(texture.LoadJpeg(file.c_str(), false));
  EXPECT_EQ(texture.width, 101);
  EXPECT_EQ(texture.height, 37);
  texture.Bind();
  EXPECT_EQ(Level0(GL_TEXTURE_INTERNAL_FORMAT), 3) << "three components, as asked for";
  // The file's first row is the texture's first row (t = 0): nothing is flipped.
  ExpectImage(options, 24);
  GLint unpackAlignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  EXPECT_EQ(unpackAlignment, 4) << "the upload's alignment is not left behind";
}

TEST_F(TextureTest, AlphaModeMakesAnAlphaTextureOfTheGreyImage) {
  const StoredForm forms[] = {StoredForm::kGrey, StoredForm::kYCbCr};
  for (StoredForm form : forms) {
    FixtureOptions options;
    options.width = 32;
    options.height = 16;
    options.form = form;
    const std::string file = WriteJpeg("alpha.jpg", options);
    Texture texture;
    EXPECT_TRUE(texture.LoadJpeg(file.c_str(), true));
    texture.Bind();
    EXPECT_EQ(Level0(GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> alpha = ReadTextureImage(GL_ALPHA, &width, &height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_NEAR(alpha[static_cast<size_t>(y) * 32 + x],
                    jpeg_fixtures::ExpectedGrey(options, x, y), 12)
            << x << "," << y;
      }
    }
  }
}

TEST_F(TextureTest, SecondLoadDeletesTheFirstNameBeforeMakingTheNext) {
  const std::string file = WriteJpeg("twice.jpg", FixtureOptions());
  Texture texture;
  texture.LoadJpeg(file.c_str(), false);
  const GLuint first = texture.textureId - 1;
  g_glCalls.clear();
  texture.LoadJpeg(file.c_str(), false);
  ASSERT_GE(g_glCalls.size(), 2u);
  EXPECT_EQ(g_glCalls[0], "glDeleteTextures 1 " + std::to_string(first));
  EXPECT_EQ(g_glCalls[1], "glGenTextures 1");
  const GLuint second = texture.textureId - 1;
  EXPECT_TRUE(glIsTexture(second));
  // A driver may hand the freed name straight back (Mesa 25 does); a different one means the
  // first must be gone.
  if (second != first) {
    EXPECT_FALSE(glIsTexture(first));
  }
}

TEST_F(TextureTest, ReleaseDeletesOnceAndThenMakesNoCall) {
  Texture texture;
  texture.Release();
  EXPECT_TRUE(g_glCalls.empty()) << "an empty object makes no call";
  texture.Create("smoke.jpg");
  const GLuint name = texture.textureId - 1;
  g_glCalls.clear();
  texture.Release();
  texture.Release();
  EXPECT_EQ(g_glCalls, (Calls{"glDeleteTextures 1 " + std::to_string(name)}));
  EXPECT_EQ(texture.textureId, 0u);
}

TEST_F(TextureTest, ReleaseWithNoContextCurrentIsHarmless) {
  // As at process exit, after the window's context is gone.
  Texture texture;
  texture.Create("smoke.jpg");
  const GLuint name = texture.textureId - 1;
  OffscreenGl::ReleaseCurrent();
  texture.Release();
  EXPECT_EQ(texture.textureId, 0u);
  context_->MakeCurrent();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(glIsTexture(name)) << "the call reached no context";
}

TEST_F(TextureTest, DestructionDeletesTheTexture) {
  GLuint name = 0;
  {
    Texture texture;
    texture.Create("smoke.jpg");
    name = texture.textureId - 1;
    g_glCalls.clear();
  }
  EXPECT_EQ(g_glCalls, (Calls{"glDeleteTextures 1 " + std::to_string(name)}));
  EXPECT_FALSE(glIsTexture(name));
}

// The stored name up to its terminator, all 64 bytes when it has none.
std::string StoredName(const Texture& texture) {
  return std::string(texture.fileName, strnlen(texture.fileName, sizeof texture.fileName));
}

TEST_F(TextureTest, NamesAreStoredWholeUpTo63CharactersAndCutAfter) {
  const std::string longest(63, 'n');
  const std::string tooLong(100, 'm');
  Texture texture;
  // The constructor leaves the name's storage as it was: no terminator there by chance.
  std::memset(texture.fileName, 'x', sizeof texture.fileName);
  texture.Create(longest.c_str());
  EXPECT_EQ(StoredName(texture), longest);
  std::memset(texture.fileName, 'x', sizeof texture.fileName);
  texture.Create(tooLong.c_str());
  EXPECT_EQ(StoredName(texture), std::string(63, 'm'));
}

}  // namespace
