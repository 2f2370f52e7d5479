// The particle field: the random source, rebirth, fading, growth and its rebirth boundary.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "effect/effect.h"
#include "effect_fixture.h"

namespace effect_test {
namespace {

TEST(RandomSource, FreshGeneratorYieldsTheFixedSequence) {
  g_randomState = 1;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) {
    EXPECT_EQ(NextRandom(), value);
  }
}

TEST(RandomSource, FrandScalesTheRawNumberInDouble) {
  PrimeRandom(32767);
  EXPECT_EQ(Frand(1.0f), 32767.0 / 32768.0);
  PrimeRandom(0);
  EXPECT_EQ(Frand(360.0f), 0.0);
  // The float scale is widened as it stands: 0.3f, not 0.3.
  PrimeRandom(16384);
  EXPECT_EQ(Frand(0.3f), 0.5 * static_cast<double>(0.3f));
}

TEST(Respawn, FreshGeneratorGivesParticleZeroItsKnownLife) {
  g_randomState = 1;
  particleSize[0] = 5.0f;
  RespawnParticle(0);
  EXPECT_EQ(particleSize[0], 0.0f);
  EXPECT_EQ(particleAngle[0], 0.450439453125f);
  EXPECT_EQ(particleRed[0], 0.563568115234375f);
  EXPECT_EQ(particleGreen[0], 0.19329833984375f);
  EXPECT_EQ(particleBlue[0], 0.8087158203125f);
  EXPECT_EQ(particleGrowth[0], 0.675497472286224365234375f);  // 11332967 / 2^24
  EXPECT_NE(particleGrowth[0], 0.67549741268157958984375f);   // what two float steps give
  EXPECT_EQ(particleMaxSize[0], 1.4798583984375f);
  EXPECT_EQ(NextRandom(), 11478) << "a rebirth draws exactly six raw numbers";
}

// Over every raw number, the growth is the float nearest to 0.5 + raw / 32768 x 0.3f: formed
// exactly in long double (64-bit significand) and rounded once.
TEST(Respawn, GrowthIsRoundedOnceForEveryRawNumber) {
  int differFromTwoFloatSteps = 0;
  for (int raw = 0; raw < 32768; ++raw) {
    PrimeRandom(raw, 4);  // the growth takes the fifth draw of a rebirth
    RespawnParticle(7);
    const long double exact =
        static_cast<long double>(raw) * static_cast<long double>(0.3f) / 32768.0L + 0.5L;
    ASSERT_EQ(Bits(particleGrowth[7]), Bits(static_cast<float>(exact))) << "raw " << raw;
    const float scaled = static_cast<float>(static_cast<double>(raw) / 32768.0 * 0.3f);
    const float twoSteps = static_cast<float>(scaled + 0.5f);
    differFromTwoFloatSteps += Bits(twoSteps) != Bits(particleGrowth[7]) ? 1 : 0;
  }
  EXPECT_EQ(differFromTwoFloatSteps, 4369);
}

// Raw numbers 0 and 32767 at each draw give the ends of every attribute's range.
TEST(Respawn, ExtremeRawNumbersGiveTheEndsOfEachRange) {
  struct Extreme {
    int draw;
    const float* attribute;
    float atZero;
    float atMax;
  };
  const Extreme extremes[] = {
      {0, &particleAngle[2], 0.0f, 359.989013671875f},
      {1, &particleRed[2], 0.0f, 0.999969482421875f},
      {4, &particleGrowth[2], 0.5f, static_cast<float>(0.5 + 32767.0 / 32768.0 * 0.3f)},
      {5, &particleMaxSize[2], 1.0f, 1.999969482421875f},
  };
  for (const Extreme& e : extremes) {
    PrimeRandom(0, e.draw);
    RespawnParticle(2);
    EXPECT_EQ(*e.attribute, e.atZero) << "draw " << e.draw;
    PrimeRandom(32767, e.draw);
    RespawnParticle(2);
    EXPECT_EQ(*e.attribute, e.atMax) << "draw " << e.draw;
  }
  EXPECT_LT(particleGrowth[2], 0.8f);
}

class DrawParticleTest : public GlTest {
 protected:
  // A particle with full white colour, so the colour passed to GL is its brightness.
  void Place(int index, float size, float maxSize, float growth) {
    particleSize[index] = size;
    particleMaxSize[index] = maxSize;
    particleGrowth[index] = growth;
    particleAngle[index] = 30.0f;
    particleRed[index] = particleGreen[index] = particleBlue[index] = 1.0f;
  }
  // Draws and grows one particle; returns the brightness it was drawn with.
  float DrawAndReadBrightness(int index) {
    glColor3f(-7.0f, -7.0f, -7.0f);
    DrawParticle(index);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    return colour[0];
  }
  bool Reborn(int index) const { return particleSize[index] == 0.0f && particleRed[index] != 1.0f; }
};

struct GrowthCase {
  const char* name;
  float size;
  float maxSize;
  float growth;
  float delta;
  float drawnBrightness;
  bool reborn;
  float sizeAfter;  // when not reborn
};

// 1.5 + 2^-24 rounds to 1.5 as a float; so does 1.5 - 2^-25. Only the unrounded sum tells
// whether the particle grew past its final size.
const GrowthCase kGrowthCases[] = {
    {"full until one unit short", 0.25f, 1.5f, 0.5f, 0.5f, 1.0f, false, 0.5f},
    {"exactly one unit short keeps 1", 0.5f, 1.5f, 0.5f, 0.5f, 1.0f, false, 0.75f},
    {"fading", 1.25f, 1.5f, 0.5f, 0.25f, 0.25f, false, 1.375f},
    {"landing exactly on the final size survives", 1.0f, 1.5f, 0.5f, 1.0f, 0.5f, false, 1.5f},
    {"at the final size it is drawn black", 1.5f, 1.5f, 0.5f, 0.0f, 0.0f, false, 1.5f},
    {"at the final size any growth rebirths", 1.5f, 1.5f, 0.5f, 0.01f, 0.0f, true, 0.0f},
    {"delta 0 changes nothing", 1.125f, 1.5f, 0.5f, 0.0f, 0.375f, false, 1.125f},
    {"overgrown is reborn even at delta 0", 3.5f, 1.5f, 0.5f, 0.0f, -2.0f, true, 0.0f},
    {"unrounded sum just above is reborn", 1.0f, 1.5f, 0.5f, 1.0f + 0x1p-23f, 0.5f, true, 0.0f},
    {"unrounded sum just below survives", 1.0f, 1.5f, 0.5f, 1.0f - 0x1p-24f, 0.5f, false, 1.5f},
    {"huge delta: old look, then one rebirth", 0.25f, 1.5f, 0.5f, 1.0e6f, 1.0f, true, 0.0f},
    {"final size 1 fades from birth", 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, false, 0.25f},
    {"final size 1, grown a little", 0.25f, 1.0f, 0.5f, 0.5f, 0.75f, false, 0.5f},
};

TEST_F(DrawParticleTest, FadeGrowthAndRebirthBoundaries) {
  for (const GrowthCase& c : kGrowthCases) {
    SCOPED_TRACE(c.name);
    g_randomState = 1;
    Place(3, c.size, c.maxSize, c.growth);
    g_frameDelta = c.delta;
    EXPECT_EQ(DrawAndReadBrightness(3), c.drawnBrightness);
    EXPECT_EQ(Reborn(3), c.reborn);
    if (c.reborn) {
      EXPECT_EQ(particleMaxSize[3], 1.4798583984375f) << "the new life takes the next draws";
      EXPECT_EQ(NextRandom(), 11478);
    } else {
      EXPECT_EQ(particleSize[3], c.sizeAfter);
      EXPECT_EQ(g_randomState, 1u) << "no draw without a rebirth";
    }
  }
}

TEST_F(DrawParticleTest, GrowthIsFormedInDouble) {
  // With this growth and delta, float steps would give 0.751538754 instead.
  const float growth = 0.675497472286224365234375f;
  const float delta = 0x1.2a95p-9f;
  Place(0, 0.75f, 1.9f, growth);
  g_frameDelta = delta;
  DrawParticle(0);
  const double exact = 0.75 + static_cast<double>(growth) * static_cast<double>(delta);
  EXPECT_EQ(Bits(particleSize[0]), Bits(static_cast<float>(exact)));
  EXPECT_NE(particleSize[0], 0.751538754f);
}

TEST_F(DrawParticleTest, ColourIsFactorTimesBrightnessAndZeroStaysZero) {
  Place(5, 1.25f, 1.5f, 0.5f);  // brightness 0.25
  particleRed[5] = 0.0f;
  particleGreen[5] = 0.8087158203125f;
  particleBlue[5] = 1.0f;
  g_frameDelta = 0.0f;
  DrawParticle(5);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[1], static_cast<float>(0.8087158203125 * 0.25));
  EXPECT_EQ(colour[2], 0.25f);
}

TEST_F(DrawParticleTest, LeavesTheMatrixStackAsItFoundIt) {
  GLint depthBefore = 0;
  GLint depthAfter = 0;
  GLfloat before[16];
  GLfloat after[16];
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  Place(1, 0.5f, 1.5f, 0.5f);
  g_frameDelta = 0.1f;
  DrawParticle(1);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_EQ(0, std::memcmp(before, after, sizeof before));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace effect_test
