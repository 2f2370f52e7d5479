// The floating-point state the program's start-up leaves, read back in a test program that
// links the same start-up.
#include <float.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

TEST(StartUp, ArithmeticIsDoublePrecisionRoundToNearestWithDenormalsKept) {
  unsigned int control = 0;
  ASSERT_EQ(_controlfp_s(&control, 0, 0), 0);
  EXPECT_EQ(control & _MCW_RC, static_cast<unsigned>(_RC_NEAR));
  EXPECT_EQ(control & _MCW_DN, static_cast<unsigned>(_DN_SAVE));
#if defined(__i386__)
  EXPECT_EQ(control & _MCW_PC, static_cast<unsigned>(_PC_53)) << "x87 significand";
#endif
  const unsigned mxcsr = _mm_getcsr();
  EXPECT_EQ(mxcsr & (3u << 13), 0u) << "SSE rounding";
  EXPECT_EQ(mxcsr & (1u << 15), 0u) << "SSE flush-to-zero";
  EXPECT_EQ(mxcsr & (1u << 6), 0u) << "SSE denormals-are-zero";
}

// On 32-bit Windows the x87 unit still does long-double and some library arithmetic: with a
// 53-bit significand, 1 + 2^-60 rounds back to 1 even in long double.
TEST(StartUp, X87ArithmeticRoundsToDouble) {
#if defined(__i386__)
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-60L;
  EXPECT_EQ(one + tiny, one);
#else
  GTEST_SKIP() << "64-bit Windows does all double arithmetic in SSE2";
#endif
}

}  // namespace
