// Millions of frames through the real clock and scene, with the counter behind its seam:
// zero, tiny, normal and huge deltas, a pause of minutes, and hours of simulated time.
// Between frames every particle stays within its life and every spin angle within range.
// The first frames draw into a real context; the rest run with none current, where the GL
// calls are the dispatcher's no-ops, since only the state is looked at and a software
// rasteriser would take minutes for them.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "effect/effect.h"
#include "effect_fixture.h"
#include "fake_win32.h"

namespace effect_test {
namespace {

constexpr int64_t kTicksPerSecond = 1000000000;

// The gap before each frame, in counter ticks: mostly normal frames, with runs of frozen
// counters, tiny steps, slow frames and now and then a pause of minutes.
int64_t FrameGap(uint64_t frame) {
  const uint64_t phase = frame % 100000;
  if (phase == 99999) {
    return 300 * kTicksPerSecond;  // a five-minute pause
  }
  switch (frame % 7) {
    case 0:
      return 0;  // the same reading twice
    case 1:
      return 1;  // one tick
    case 2:
      return 250 * 1000000;  // a slow frame
    default:
      return 16666667;  // 60 frames a second
  }
}

struct Spin {
  float* angle;
  double rate;
};

TEST(LongRun, ParticlesAndSpinStayInRangeOverMillionsOfFrames) {
  OffscreenGl context(8, 8);  // the pixels don't matter here, only the state
  ASSERT_TRUE(context.ok());
  ResetEffectGlobals();
  fake::Reset();
  g_width = 8;
  g_height = 8;
  fake::Get().frequency = kTicksPerSecond;
  fake::Get().counterReadings = {0};
  StartFrameClock();
  ASSERT_TRUE(InitEffect());

  // The last stretch starts 40 hours in, where float time steps are 2^-6 s and deltas can
  // come out negative.
  const uint64_t frames = 2000000;
  const uint64_t lateStart = frames - 200000;
  int64_t count = 0;
  float lowestDelta = 0.0f;
  const Spin spins[] = {{&g_spinX, 5.0}, {&g_spinY, 10.0}, {&g_spinZ, 7.0}};
  const uint64_t drawnFrames = 20000;
  for (uint64_t frame = 0; frame < frames; ++frame) {
    if (frame == drawnFrames) {
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      OffscreenGl::ReleaseCurrent();
    }
    count += frame == lateStart ? 40 * 3600 * kTicksPerSecond : FrameGap(frame);
    fake::Get().counterReadings = {count};
    float before[3];
    for (int s = 0; s < 3; ++s) {
      before[s] = *spins[s].angle;
    }
    AdvanceFrameClock();
    RenderFrame();
    lowestDelta = std::fmin(lowestDelta, g_frameDelta);

    for (int i = 0; i < kParticleCount; ++i) {
      ASSERT_LE(particleSize[i], particleMaxSize[i]) << "frame " << frame << " particle " << i;
      ASSERT_GE(particleMaxSize[i], 1.0f);
      ASSERT_LT(particleMaxSize[i], 2.0f);
      ASSERT_GE(particleGrowth[i], 0.5f);
      ASSERT_LT(particleGrowth[i], 0.8f);
    }
    for (int s = 0; s < 3; ++s) {
      const double advance = spins[s].rate * static_cast<double>(g_frameDelta);
      const float angle = *spins[s].angle;
      if (before[s] <= 360.0f && advance <= 360.0) {
        // In range, or below 0 by at most what the clock's rounding of g_time can take back:
        // the deltas of consecutive frames add up to the true time less half a float step.
        const double step = std::ldexp(1.0, std::ilogb(std::fmax(g_time, 1.0f)) - 23);
        ASSERT_LE(angle, 360.0f) << "frame " << frame;
        ASSERT_GE(angle, -spins[s].rate * step) << "frame " << frame;
      } else {
        // After a huge advance the angle loses 360 once per frame.
        ASSERT_EQ(angle, static_cast<float>(
                             static_cast<double>(static_cast<float>(before[s] + advance)) - 360.0))
            << "frame " << frame;
      }
    }
  }
  EXPECT_LT(lowestDelta, 0.0f) << "the long run reached negative deltas";
  context.MakeCurrent();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace effect_test
