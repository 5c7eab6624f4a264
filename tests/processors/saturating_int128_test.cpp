// The defined conversion of any double to the signed 128-bit type.

#include <gtest/gtest.h>

#include <limits>

#include "processors/saturating_int128.h"

namespace {

struct ConversionCase {
  double value;
  __int128 expected;
};

constexpr __int128 one = 1;

TEST(SaturatingInt128Test, TruncatesInRangeAndSaturatesOutside) {
  const double infinity = std::numeric_limits<double>::infinity();
  const ConversionCase cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.75, 2},
      {-2.75, -2},  // toward zero
      {0x1p64, one << 64},
      {0x1.fffffffffffffp126, processors::int128_max - (one << 74) + 1},  // largest in range
      {-0x1p127, processors::int128_min},                   // exactly representable
      {0x1p127, processors::int128_max},
      {-0x1.0000000000001p127, processors::int128_min},
      {1e300, processors::int128_max},
      {-1e300, processors::int128_min},
      {infinity, processors::int128_max},
      {-infinity, processors::int128_min},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const ConversionCase& test_case : cases) {
    const __int128 actual = processors::saturating_int128(test_case.value);
    EXPECT_TRUE(actual == test_case.expected) << test_case.value;
  }
}

}  // namespace
