// The growth each particle takes from the seeding of a fresh generator (seven draws a particle,
// the growth the fifth), worked out by the compiler, which rounds to nearest. A test comparing
// with values worked out at run time would agree with a wrong rounding mode: directed rounding
// applied twice gives what it gives once.
#pragma once

#include <cstdint>

namespace seeded {

constexpr int RawNumber(int draw) {
  uint32_t state = 1;
  for (int i = 0; i < draw; ++i) {
    state = state * 214013u + 2531011u;
  }
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

constexpr float Growth(int particle) {
  return static_cast<float>(static_cast<double>(RawNumber(7 * particle + 5)) * (1.0 / 32768.0) *
                                static_cast<double>(0.3f) +
                            0.5);
}

static_assert(Growth(0) == 0.675497472286224365234375f, "particle 0's known growth");

// All 24, in index order.
constexpr float kGrowth[24] = {
    Growth(0),  Growth(1),  Growth(2),  Growth(3),  Growth(4),  Growth(5),  Growth(6),  Growth(7),
    Growth(8),  Growth(9),  Growth(10), Growth(11), Growth(12), Growth(13), Growth(14), Growth(15),
    Growth(16), Growth(17), Growth(18), Growth(19), Growth(20), Growth(21), Growth(22), Growth(23)};

}  // namespace seeded
