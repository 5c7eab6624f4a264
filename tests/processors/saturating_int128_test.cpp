// The defined conversion of any double to the signed 128-bit type.

#include <gtest/gtest.h>

#include <limits>

#include "call_counters.h"
#include "processors/saturating_int128.h"

namespace {

struct ConversionCase {
  double value;
  __int128 expected;
};

constexpr __int128 one = 1;
constexpr __int128 int128_min = -(one << 126) - (one << 126);
constexpr __int128 highest_from_double = (one << 126) + ((one << 126) - (one << 74));  // 2^127 - 2^74

TEST(SaturatingInt128Test, TruncatesInRangeAndSaturatesOutside) {
  const double infinity = std::numeric_limits<double>::infinity();
  const ConversionCase cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.75, 2},
      {-2.75, -2},  // toward zero
      {0x1p64, one << 64},
      {0x1.fffffffffffffp126, highest_from_double},  // largest in range
      {-0x1p127, int128_min},                        // exactly representable
      {0x1p127, highest_from_double},
      {-0x1.0000000000001p127, int128_min},
      {1e300, highest_from_double},
      {-1e300, int128_min},
      {infinity, highest_from_double},
      {-infinity, int128_min},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const ConversionCase& test_case : cases) {
    // Read through a volatile so that the compiler cannot convert a known constant itself.
    const volatile double operand = test_case.value;
    reset_library_calls();
    const __int128 actual = processors::saturating_int128(operand);
    EXPECT_TRUE(actual == test_case.expected) << test_case.value;
    // In range or not, the value is converted by the run-time conversion, once.
    EXPECT_EQ(library_calls().double_to_int128, 1u) << test_case.value;
  }
}

}  // namespace
