// The frame clock over the platform's real counter: its ticks per second agree with the
// frequency it reports, measured against the standard library's steady clock over a real
// pause, and it keeps a resolution far finer than a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "effect/effect.h"
#include "platform/win32.h"

namespace {

TEST(RealCounter, FrameDeltaMatchesTheSteadyClockOverAPause) {
  g_time = g_frameDelta = 0.0f;
  const auto before = std::chrono::steady_clock::now();
  StartFrameClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  AdvanceFrameClock();
  const auto after = std::chrono::steady_clock::now();
  const double steady = std::chrono::duration<double>(after - before).count();
  // The frame's delta lies within the steady clock's span; a frequency off by a factor of ten
  // or more (a nanosecond counter reported at 1e6 a second) is far outside the margin.
  EXPECT_GT(g_frameDelta, 0.5 * 0.2);
  EXPECT_LE(g_frameDelta, steady * 1.05);
  EXPECT_GT(g_counterFrequency, 0);
}

TEST(RealCounter, KeepsAResolutionFinerThanAMillisecond) {
  int64_t frequency = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  // The smallest step between successive readings that differ, over up to a second.
  int64_t previous = 0;
  ASSERT_TRUE(QueryPerformanceCounter(&previous));
  int64_t smallestStep = INT64_MAX;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int steps = 0;
  while (steps < 100 && std::chrono::steady_clock::now() < deadline) {
    int64_t now = 0;
    QueryPerformanceCounter(&now);
    ASSERT_GE(now, previous) << "the counter never goes back";
    if (now != previous) {
      smallestStep = std::min(smallestStep, now - previous);
      ++steps;
    }
    previous = now;
  }
  ASSERT_GT(steps, 0) << "the counter did not move in a second";
  EXPECT_LT(smallestStep * 1000, frequency)
      << "steps of " << smallestStep << " ticks at " << frequency << " a second";
}

}  // namespace
