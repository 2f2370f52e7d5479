// The effect scene on a real Mesa context: its set-up, the first frames, the spin, and the
// pixels a frame lights, read back and compared with the matrix product the scene draws with.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "effect/effect.h"
#include "effect_fixture.h"
#include "temp_dir.h"
#include "texture/texture.h"

namespace effect_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

using Matrix = std::array<double, 16>;  // column-major, as OpenGL keeps it

Matrix Identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Computes a x b, so a vertex goes through b first and a second. Appending on the right, as
// ProjectedQuad does, matches how glTranslate and glRotate extend the current matrix. Element
// (row, column) sits at column * 4 + row; swapping the arguments changes the result.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += a[k * 4 + row] * b[column * 4 + k];
      }
      m[column * 4 + row] = sum;
    }
  }
  return m;
}

// Right-handed turn about x, y or z for axis 0, 1 or 2, laid out as glRotate builds it. The two
// other axes are taken cyclically, which keeps the sign of the sine right for all three: axis 0
// gives i = 1, j = 2, and axis 1 gives i = 2, j = 0.
Matrix Rotation(double degrees, int axis) {
  const double c = std::cos(degrees * kPi / 180.0);
  const double s = std::sin(degrees * kPi / 180.0);
  Matrix m = Identity();
  const int i = (axis + 1) % 3;
  const int j = (axis + 2) % 3;
  m[i * 4 + i] = c;
  m[i * 4 + j] = s;
  m[j * 4 + i] = -s;
  m[j * 4 + j] = c;
  return m;
}

Matrix Scale(double s) {
  Matrix m = Identity();
  m[0] = m[5] = m[10] = s;
  return m;
}

Matrix Translation(double x, double y, double z) {
  Matrix m = Identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// The matrix gluPerspective defines. Dividing by 360 rather than 180 halves the angle while
// turning it into radians. The -1 in m[11] makes clip w the distance in front of the camera.
Matrix Perspective(double fovy, double aspect, double zNear, double zFar) {
  const double f = 1.0 / std::tan(fovy * kPi / 360.0);
  Matrix m{};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1.0;
  m[14] = 2.0 * zFar * zNear / (zNear - zFar);
  return m;
}

struct Point {
  double x;
  double y;
};

// Window coordinates of the four corners of particle i, through projection x camera x spin x
// the particle's scale and turns.
std::array<Point, 4> ProjectedQuad(int i, int width, int height) {
  // The order has to follow the scene's own: projection, camera, the spin about x, y and z, the
  // particle's size, then its angle about x, y and z. Spin, size and angle are read from the
  // globals at the time of the call, so they must still hold what the frame was drawn with.
  Matrix m = Perspective(55.0, static_cast<double>(width) / height, 1.0, 20.0);
  m = Multiply(m, Translation(0, 0, -3));
  m = Multiply(m, Rotation(g_spinX, 0));
  m = Multiply(m, Rotation(g_spinY, 1));
  m = Multiply(m, Rotation(g_spinZ, 2));
  m = Multiply(m, Scale(particleSize[i]));
  for (int axis = 0; axis < 3; ++axis) {
    m = Multiply(m, Rotation(particleAngle[i], axis));
  }
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  std::array<Point, 4> quad;
  for (int c = 0; c < 4; ++c) {
    const double x = corners[c][0];
    const double y = corners[c][1];
    // The corners lie at z = 0, so the third column drops out. Clip w stays positive while the
    // quad reaches less than 3 units towards the camera; at size 1.5 a corner is about 2.12 from
    // the centre, leaving at least 0.88.
    const double clipX = m[0] * x + m[4] * y + m[12];
    const double clipY = m[1] * x + m[5] * y + m[13];
    const double clipW = m[3] * x + m[7] * y + m[15];
    // The division by w gives -1 to 1, which is stretched over the window: 0 lands at x = 320 when
    // the width is 640. As in OpenGL, y grows upward.
    quad[c] = {(clipX / clipW + 1.0) * width / 2.0, (clipY / clipW + 1.0) * height / 2.0};
  }
  return quad;
}

// Signed distance in pixels from the quad's outline: positive inside.
double InsideDistance(const std::array<Point, 4>& quad, Point p) {
  // The shoelace sum is twice the signed area. Its sign tells which way the corners run on screen,
  // which flips when the spin shows the quad's back; orientation makes inside positive either way.
  double area = 0.0;
  for (int c = 0; c < 4; ++c) {
    const Point& a = quad[c];
    const Point& b = quad[(c + 1) % 4];
    area += a.x * b.y - b.x * a.y;
  }
  const double orientation = area > 0 ? 1.0 : -1.0;
  double distance = 1e300;
  for (int c = 0; c < 4; ++c) {
    const Point& a = quad[c];
    const Point& b = quad[(c + 1) % 4];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // The cross product over the edge's length is the distance to the line through that edge, so
    // no edge may have length zero. The smallest of the four decides: one negative value is enough
    // to put the point outside.
    const double cross = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
    distance = std::fmin(distance, orientation * cross);
  }
  return distance;
}

class SceneTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // An empty working folder: no sprite, so the built-in image is loaded.
    ASSERT_FALSE(folder_.path().empty());
    // The old folder has to be saved before chdir, since TearDown returns to it. The working
    // folder belongs to the whole process, so later tests would otherwise inherit this one.
    ASSERT_NE(getcwd(previousFolder_, sizeof previousFolder_), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    g_width = 640;
    g_height = 480;
  }
  void TearDown() override { ASSERT_EQ(chdir(previousFolder_), 0); }
  // Replaces the sprite's image with one texel of this grey, so a lit pixel is exactly
  // colour x brightness x texel.
  static void UseUniformTexel(unsigned char grey) {
    // The upload goes to whichever texture is bound, so this is called after InitEffect, which
    // leaves the sprite's texture bound.
    const unsigned char texel[3] = {grey, grey, grey};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
  }
  // Every particle but the listed ones at size 0, which covers no pixel.
  static void HideAllParticles() {
    for (int i = 0; i < kParticleCount; ++i) {
      particleSize[i] = 0.0f;
      // A maximum above the size avoids the seeded state, where sizes of 3 to 4 make the next
      // frame rebirth every particle.
      particleMaxSize[i] = 1.5f;
    }
  }
  static void PlaceParticle(int i, float size, float maxSize, float angle, float r, float g,
                            float b) {
    particleSize[i] = size;
    particleMaxSize[i] = maxSize;
    // The growth plays no part in the pixel tests, which draw with a frame delta of zero.
    particleGrowth[i] = 0.5f;
    particleAngle[i] = angle;
    particleRed[i] = r;
    particleGreen[i] = g;
    particleBlue[i] = b;
  }
  static int CountLit(const std::vector<uint8_t>& pixels) {
    int lit = 0;
    for (size_t p = 0; p < pixels.size(); p += 4) {
      // Alpha is left out: only a colour channel above zero makes a pixel lit.
      lit += (pixels[p] | pixels[p + 1] | pixels[p + 2]) != 0 ? 1 : 0;
    }
    return lit;
  }

  test_files::TempDir folder_;
  char previousFolder_[PATH_MAX];
};

TEST_F(SceneTest, SetUpLeavesTheStateEveryFrameReliesOn) {
  ASSERT_TRUE(InitEffect());
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 480);

  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const Matrix expected = Perspective(55.0, 640.0 / 480.0, 1.0, 20.0);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(projection[k], expected[k], 1e-6) << "element " << k;
  }
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // Only the camera's translation may remain here, with no spin or particle turn. Its elements are
  // small whole numbers, exact in a float, hence the comparison without a margin.
  const Matrix camera = Translation(0, 0, -3);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(modelview[k], camera[k]) << "element " << k;
  }
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);

  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint source = 0;
  GLint destination = 0;
  GLint environment = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE);
  EXPECT_EQ(environment, GL_MODULATE);

  // No sprite in the folder: the built-in image, bound.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The texture object keeps the OpenGL name plus one, so one is taken off before comparing.
  EXPECT_EQ(static_cast<unsigned>(bound), g_texture.textureId - 1);
  EXPECT_EQ(g_texture.width, 2);
  EXPECT_EQ(g_texture.height, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneTest, AspectRatioIsAFloatingQuotientOfTheClientSize) {
  struct Size {
    int width;
    int height;
    double aspect;
  };
  // 500 x 400 tells a floating quotient, 1.25, from an integer one, 1. A height of 0 has to count
  // as 1, giving 300 instead of a division by zero.
  const Size sizes[] = {{500, 400, 1.25}, {640, 480, 640.0 / 480.0}, {300, 0, 300.0}};
  for (const Size& size : sizes) {
    g_width = size.width;
    g_height = size.height;
    ASSERT_TRUE(InitEffect());
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Element 5 is f and element 0 is f / aspect, so their quotient gives the aspect back whatever
    // the field of view.
    EXPECT_NEAR(projection[5] / projection[0], size.aspect, size.aspect * 1e-6)
        << size.width << " x " << size.height;
    EXPECT_TRUE(std::isfinite(projection[0]));
  }
}

// The draws come in the order angle, red, green, blue, growth, maximum size, size. The first raw
// number, 41, gives 41 / 32768 * 360 = 0.4504 degrees; the seventh, 11478, gives 3 + 0.3503 as the
// size. The 24 particles take 24 * 7 = 168 numbers, so one draw more or less shifts every later
// particle.
TEST_F(SceneTest, SeedingTakesSevenRawNumbersPerParticle) {
  ASSERT_TRUE(InitEffect());
  EXPECT_EQ(particleAngle[0], 0.450439453125f);
  EXPECT_EQ(particleRed[0], 0.563568115234375f);
  EXPECT_EQ(particleGreen[0], 0.19329833984375f);
  EXPECT_EQ(particleBlue[0], 0.8087158203125f);
  EXPECT_EQ(particleMaxSize[0], 1.4798583984375f);
  EXPECT_EQ(particleSize[0], 3.35028076171875f);
  EXPECT_EQ(particleAngle[1], 322.53662109375f);  // the eighth raw number, 29358
  for (int i = 0; i < kParticleCount; ++i) {
    EXPECT_GE(particleSize[i], 3.0f);
    EXPECT_LT(particleSize[i], 4.0f);
  }
  EXPECT_EQ(g_randomState, StateAfter(168));
}

TEST_F(SceneTest, FirstFrameIsBlackAndRebirthsEveryParticle) {
  ASSERT_TRUE(InitEffect());
  g_frameDelta = 0.75f;
  RenderFrame();
  EXPECT_EQ(CountLit(context_->ReadPixels()), 0);
  // A rebirth takes six numbers, one fewer than seeding because the size is set to 0 rather than
  // drawn: 168 + 24 * 6 = 312.
  EXPECT_EQ(g_randomState, StateAfter(312)) << "all 24 reborn, taking raw numbers 169 to 312";
  // Rewinds the generator to where the frame found it, so the loop can replay the same numbers.
  // The angle comes first of the six; the other five are skipped to reach the next particle.
  g_randomState = StateAfter(168);
  for (int i = 0; i < kParticleCount; ++i) {
    const float angle = static_cast<float>(Frand(360.0f));
    EXPECT_EQ(particleAngle[i], angle) << "particle " << i << " is reborn in index order";
    EXPECT_EQ(particleSize[i], 0.0f);
    for (int draw = 0; draw < 5; ++draw) {
      NextRandom();
    }
  }
  EXPECT_EQ(g_spinX, static_cast<float>(5.0 * 0.75));
  EXPECT_EQ(g_spinY, static_cast<float>(10.0 * 0.75));
  EXPECT_EQ(g_spinZ, static_cast<float>(7.0 * 0.75));

  // Reborn particles are drawn at size 0 on the next frame and first show on the one after.
  g_frameDelta = 0.5f;
  RenderFrame();
  EXPECT_EQ(CountLit(context_->ReadPixels()), 0);
  RenderFrame();
  EXPECT_GT(CountLit(context_->ReadPixels()), 1000);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneTest, SpinWrapsOnceWhenTheUnroundedSumPassesThreeSixty) {
  ASSERT_TRUE(InitEffect());
  struct Wrap {
    const char* name;
    float* angle;
    float before;
    float delta;
    float after;
  };
  // The limit is compared in double before rounding, and 360 is taken from the rounded float. From
  // 359, 5 * 0.2f adds slightly more than 1, so the sum passes 360 and wraps, although it is
  // stored as exactly 360 and leaves 0. A sum of exactly 360 does not wrap. At 10 degrees a
  // second, 100 seconds give 1000, and one subtraction leaves 640.
  const Wrap wraps[] = {
      {"exactly 360 stays", &g_spinX, 358.75f, 0.25f, 360.0f},
      {"past 360 loses 360", &g_spinX, 359.0f, 0.25f, 0.25f},
      {"a sum that rounds to 360 still wraps", &g_spinX, 359.0f, 0.2f, 0.0f},
      {"a huge delta loses 360 once", &g_spinY, 0.0f, 100.0f, 640.0f},
      {"and the next frame brings it back", &g_spinY, 640.0f, 0.01f,
       static_cast<float>(static_cast<double>(static_cast<float>(640.0 + 10.0 * 0.01f)) - 360.0)},
      {"z turns at 7 a second", &g_spinZ, 10.0f, 0.5f, 13.5f},
  };
  for (const Wrap& w : wraps) {
    SCOPED_TRACE(w.name);
    // Repeated for each case, because the frame before may have changed the particles, above all
    // the one with a delta of 100 seconds.
    HideAllParticles();
    *w.angle = w.before;
    g_frameDelta = w.delta;
    RenderFrame();
    EXPECT_EQ(*w.angle, w.after);
  }
}

// Checks every pixel well inside or well outside the projected quads of the lit particles.
void ExpectPixels(const std::vector<uint8_t>& pixels, const std::vector<int>& particles,
                  const std::array<int, 3>& inside) {
  std::vector<std::array<Point, 4>> quads;
  for (int i : particles) {
    quads.push_back(ProjectedQuad(i, 640, 480));
  }
  int checkedInside = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The largest distance over the quads describes their union: a pixel counts as inside when
      // at least one quad holds it. Starting far below zero makes everything outside if the list
      // is empty.
      double distance = -1e300;
      for (const auto& quad : quads) {
        // Samples at the pixel's centre, hence the half added to each coordinate.
        distance = std::fmax(distance, InsideDistance(quad, {x + 0.5, y + 0.5}));
      }
      if (std::fabs(distance) < 1.5) {
        continue;  // an edge pixel: partly covered
      }
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * 640 + x) * 4];
      const std::array<int, 3> want = distance > 0 ? inside : std::array<int, 3>{0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        // The margin of 2 steps absorbs rounding in the colour, the texel and the blend.
        ASSERT_NEAR(p[c], want[c], 2) << "pixel " << x << "," << y << " channel " << c;
      }
      checkedInside += distance > 0 ? 1 : 0;
    }
  }
  // Keeps the check from passing on black alone, should the predicted quads be tiny or off the
  // window.
  EXPECT_GT(checkedInside, 500);
}

TEST_F(SceneTest, FrameLightsThePixelsTheMatrixProductPredicts) {
  ASSERT_TRUE(InitEffect());
  UseUniformTexel(200);
  HideAllParticles();
  // Three different, non-zero angles make the outline depend on the order of the turns, so a
  // swapped pair would move the predicted edges.
  g_spinX = 30.0f;
  g_spinY = 45.0f;
  g_spinZ = 60.0f;
  // Fading: brightness 1.875 - 1.5 = 0.375.
  PlaceParticle(7, 1.5f, 1.875f, 20.0f, 0.9f, 0.6f, 0.3f);
  // With no time passing, the spin and the particle's size stay as set, so ProjectedQuad, which
  // runs after the frame, sees the values that were drawn.
  g_frameDelta = 0.0f;
  RenderFrame();
  const std::vector<uint8_t> pixels = context_->ReadPixels();
  // The expected bytes are about 67.5, 45 and 22.5 before rounding.
  const auto lit = [](double factor) {
    return static_cast<int>(std::lround(factor * 0.375 * 200.0));
  };
  ExpectPixels(pixels, {7}, {lit(0.9), lit(0.6), lit(0.3)});
}

TEST_F(SceneTest, OverlappingSpritesAddAndSaturate) {
  ASSERT_TRUE(InitEffect());
  UseUniformTexel(255);
  HideAllParticles();
  g_spinX = 10.0f;
  g_spinY = 20.0f;
  g_spinZ = 0.0f;
  // Size 0.4 is 1.5 short of the maximum, and the expected colours take brightness as 1 there.
  // Both particles share one placement, so a single quad predicts them: green gives 2 * 0.3 * 255
  // = 153, blue 2 * 0.1 * 255 = 51, while red would reach 306 and stops at 255.
  PlaceParticle(2, 0.4f, 1.9f, 15.0f, 0.6f, 0.3f, 0.1f);
  PlaceParticle(11, 0.4f, 1.9f, 15.0f, 0.6f, 0.3f, 0.1f);
  g_frameDelta = 0.0f;
  RenderFrame();
  // Red sums to 1.2 and saturates; green and blue add up.
  ExpectPixels(context_->ReadPixels(), {2}, {255, 153, 51});
}

}  // namespace
}  // namespace effect_test
