// Conversion of a double to the signed 128-bit type that is defined for every double.
#pragma once

#include <cmath>

namespace processors {

inline constexpr __int128 int128_max = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
inline constexpr __int128 int128_min = -int128_max - 1;

// Truncates toward zero like the built-in conversion, which is undefined outside the type's range. The
// Integer Streaming kernels meet such doubles in the carried value's overflowing runs and with infinite
// logarithms, so out-of-range values saturate to the nearest limit and NaN gives 0: no trap, and only
// three comparisons in front of the conversion.
inline __int128 saturating_int128(double value) {
  constexpr double two_to_127 = 0x1p127;
  if (value >= two_to_127) return int128_max;
  if (value < -two_to_127) return int128_min;
  if (std::isnan(value)) return 0;
  return static_cast<__int128>(value);
}

}  // namespace processors
