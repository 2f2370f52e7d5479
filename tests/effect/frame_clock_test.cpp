// The frame clock against a counter whose readings the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effect/effect.h"
#include "effect_fixture.h"
#include "fake_win32.h"

namespace effect_test {
namespace {

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    ResetEffectGlobals();
  }
  void Start(int64_t frequency, int64_t startCount) {
    fake::Get().frequency = frequency;
    fake::Get().counterReadings = {startCount};
    StartFrameClock();
  }
  void Frame(int64_t count) {
    fake::Get().counterReadings = {count};
    AdvanceFrameClock();
  }
};

TEST_F(FrameClockTest, StartReadsTheFrequencyThenTheStartStamp) {
  Start(1000, 42);
  EXPECT_EQ(fake::Get().calls,
            (std::vector<std::string>{"QueryPerformanceFrequency", "QueryPerformanceCounter"}));
  EXPECT_EQ(g_counterFrequency, 1000);
  EXPECT_EQ(g_startCount, 42);
  EXPECT_EQ(g_time, 0.0f);
  EXPECT_EQ(g_frameDelta, 0.0f);
}

TEST_F(FrameClockTest, FirstFrameCoversTheWholeTimeSinceTheStartStamp) {
  Start(1000, 1000);
  Frame(3500);
  EXPECT_EQ(g_currentCount, 3500);
  EXPECT_EQ(g_time, 2.5f);
  EXPECT_EQ(g_frameDelta, 2.5f);
  Frame(3516);
  EXPECT_EQ(g_time, 2.516f);
  EXPECT_EQ(g_frameDelta, static_cast<float>(2.516 - 2.5));
}

TEST_F(FrameClockTest, SameReadingTwiceGivesTheRoundingErrorOfTheStoredTime) {
  Start(3, 0);
  Frame(1);  // 1/3 s, which the float rounds up
  Frame(1);
  const double seconds = 1.0 / 3.0;
  EXPECT_EQ(g_frameDelta, static_cast<float>(seconds - static_cast<double>(1.0f / 3.0f)));
  EXPECT_LT(g_frameDelta, 0.0f) << "negative when the stored time was rounded up";
  EXPECT_LE(std::fabs(g_frameDelta), std::ldexp(1.0, -26)) << "at most half a float step";

  Start(4, 0);
  Frame(1);  // 0.25 s is exact as a float
  Frame(1);
  EXPECT_EQ(g_frameDelta, 0.0f);
}

TEST_F(FrameClockTest, DeltaComesFromTheUnroundedQuotient) {
  // One nanosecond counter, frames 10 ms apart, 20000 s in: the stored times are 2^-9 s
  // apart, yet the delta keeps the true 10 ms minus the previous time's rounding error.
  const int64_t ns = 1000000000;
  Start(ns, 0);
  Frame(20000 * ns + 3);
  const float previous = g_time;
  Frame(20000 * ns + 10000003);
  const double seconds = static_cast<double>(20000 * ns + 10000003) / static_cast<double>(ns);
  EXPECT_EQ(g_frameDelta, static_cast<float>(seconds - static_cast<double>(previous)));
  EXPECT_NE(g_frameDelta, static_cast<float>(static_cast<double>(g_time) - previous));
}

TEST_F(FrameClockTest, ElapsedTicksAreAFull64BitDifference) {
  Start(1, 0xFFFFFFFFll);
  Frame(0x100000001ll);  // the borrow crosses into the high 32 bits
  EXPECT_EQ(g_time, 2.0f);
  Start(1, INT64_MAX - 1);
  Frame(INT64_MIN + 1);  // the count wrapped: three ticks later
  EXPECT_EQ(g_time, 3.0f);
}

TEST_F(FrameClockTest, LongRunsCanGiveNegativeDeltas) {
  // From 2^17 s the float step is 2^-6 s; with frames 1 ms apart, half a step is longer than
  // the interval, and a frame after a rounded-up time comes out negative.
  const int64_t ns = 1000000000;
  const int64_t base = (int64_t{1} << 17) * ns;
  Start(ns, 0);
  Frame(base + 8000000);  // 131072.008 s, stored as 131072.015625
  EXPECT_EQ(g_time, 131072.015625f);
  Frame(base + 9000000);
  EXPECT_LT(g_frameDelta, 0.0f);
  EXPECT_EQ(g_frameDelta, static_cast<float>(131072.009 - 131072.015625));
}

TEST_F(FrameClockTest, SameReadingsGiveBitForBitTheSameValues) {
  const std::vector<int64_t> readings = {977, 17011, 33333, 33333, 50111, 9876543210};
  auto run = [&]() {
    ResetEffectGlobals();
    Start(2397, 5);
    std::vector<uint32_t> bits;
    for (int64_t reading : readings) {
      Frame(reading);
      bits.push_back(Bits(g_time));
      bits.push_back(Bits(g_frameDelta));
    }
    return bits;
  };
  EXPECT_EQ(run(), run());
}

TEST_F(FrameClockTest, ZeroOrNegativeFrequencyStandsTimeStill) {
  for (int64_t frequency : {int64_t{0}, int64_t{-5}}) {
    ResetEffectGlobals();
    Start(frequency, 10);
    g_frameDelta = 0.25f;  // a previous frame's delta does not carry over
    Frame(5000);
    EXPECT_EQ(g_time, 0.0f);
    EXPECT_EQ(g_frameDelta, 0.0f);
    EXPECT_EQ(g_currentCount, 5000);
  }
}

}  // namespace
}  // namespace effect_test
