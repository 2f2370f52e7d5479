// The program's own process start-up (platform/common/entry.cpp), with this WinMain in place of the
// host's: the first thing after the start-up is the effect's set-up, with nothing reset or
// seeded by the test, and what it computes shows both the generator's initial state and the
// arithmetic the start-up left (double precision, rounding to nearest, subnormals kept).
// Exits 0 when every value is as expected; prints each one that is not.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effect/effect.h"
#include "offscreen_gl.h"
#include "platform/win32.h"
#include "seeded_growth.h"

namespace {

int g_failures = 0;

void Expect(bool holds, const char* what, double got) {
  if (!holds) {
    std::fprintf(stderr, "startup_test: %s: got %.17g\n", what, got);
    ++g_failures;
  }
}

void CheckSeeding() {
  Expect(particleAngle[0] == 0.450439453125f, "particle 0's angle", particleAngle[0]);
  Expect(particleRed[0] == 0.563568115234375f, "particle 0's red", particleRed[0]);
  Expect(particleGreen[0] == 0.19329833984375f, "particle 0's green", particleGreen[0]);
  Expect(particleBlue[0] == 0.8087158203125f, "particle 0's blue", particleBlue[0]);
  Expect(particleMaxSize[0] == 1.4798583984375f, "particle 0's final size", particleMaxSize[0]);
  Expect(particleSize[0] == 3.35028076171875f, "particle 0's seeded size", particleSize[0]);
  Expect(particleAngle[1] == 322.53662109375f, "particle 1's angle", particleAngle[1]);
  for (int i = 0; i < kParticleCount; ++i) {
    Expect(particleGrowth[i] == seeded::kGrowth[i], "a seeded growth, rounded to nearest",
           particleGrowth[i]);
  }
}

// A growth step whose result is subnormal: 0.5 x 3 x 2^-149 is 1.5 x 2^-149, which rounds to
// 2^-148 (the float with bits 2). Flushing to zero, or reading the subnormal delta as zero,
// leaves the size at 0.
void CheckSubnormalsKept() {
  particleSize[0] = 0.0f;
  particleMaxSize[0] = 1.5f;
  particleGrowth[0] = 0.5f;
  g_frameDelta = 0x3p-149f;
  DrawParticle(0);
  // Compared as bits: with denormals-are-zero a float comparison would itself read both as 0.
  uint32_t bits = 0;
  std::memcpy(&bits, &particleSize[0], sizeof bits);
  Expect(bits == 2u, "a subnormal growth step (bits)", static_cast<double>(bits));
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  OffscreenGl context(640, 480);
  if (!context.ok()) {
    std::fputs("startup_test: no offscreen Mesa context\n", stderr);
    return 2;
  }
  g_width = 640;
  g_height = 480;
  Expect(InitEffect(), "InitEffect's result", 0.0);
  CheckSeeding();
  CheckSubnormalsKept();
  return g_failures == 0 ? 0 : 1;
}
