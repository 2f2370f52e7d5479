// Shared set-up for the effect's tests: a real offscreen GL context and the effect's globals
// back at their start-of-process values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "effect/effect.h"
#include "gl_test.h"

namespace effect_test {

constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

// Inverse of the generator's multiplier modulo 2^32 (Newton's iteration).
inline uint32_t InverseMultiplier() {
  uint32_t inverse = kMultiplier;
  for (int i = 0; i < 5; ++i) {
    inverse *= 2u - kMultiplier * inverse;
  }
  return inverse;
}

// Sets the generator so that the next `before` draws are anything and the one after them
// returns `raw`.
inline void PrimeRandom(int raw, int before = 0) {
  uint32_t state = static_cast<uint32_t>(raw) << 16;
  const uint32_t inverse = InverseMultiplier();
  for (int step = 0; step <= before; ++step) {
    state = (state - kIncrement) * inverse;
  }
  g_randomState = state;
}

// The generator's state after `draws` draws from the initial state.
inline uint32_t StateAfter(int draws) {
  uint32_t state = 1;
  for (int i = 0; i < draws; ++i) {
    state = state * kMultiplier + kIncrement;
  }
  return state;
}

inline void ResetEffectGlobals() {
  g_randomState = 1;
  std::memset(particleSize, 0, sizeof particleSize);
  std::memset(particleMaxSize, 0, sizeof particleMaxSize);
  std::memset(particleAngle, 0, sizeof particleAngle);
  std::memset(particleGrowth, 0, sizeof particleGrowth);
  std::memset(particleRed, 0, sizeof particleRed);
  std::memset(particleGreen, 0, sizeof particleGreen);
  std::memset(particleBlue, 0, sizeof particleBlue);
  g_spinX = g_spinY = g_spinZ = 0.0f;
  g_counterFrequency = g_startCount = g_currentCount = 0;
  g_time = g_frameDelta = 0.0f;
}

inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A window-sized offscreen context, and the effect as at process start.
class GlTest : public OffscreenGlTest<640, 480> {
 protected:
  void SetUp() override {
    OffscreenGlTest::SetUp();
    ResetEffectGlobals();
  }
};

}  // namespace effect_test
