// Conversion of a double to the signed 128-bit type that is defined for every double.
#pragma once

#include <algorithm>
#include <cmath>

#include "layout/do_not_optimize.h"

namespace processors {

// The range of the type as doubles: -2^127, its minimum, and 2^127 - 2^74, the largest double below 2^127.
inline constexpr double int128_lowest_double = -0x1p127;
inline constexpr double int128_highest_double = 0x1.fffffffffffffp126;

// Truncates toward zero like the built-in conversion, which is undefined outside the type's range. The
// Integer Streaming kernels meet such doubles in the carried value's overflowing runs and with infinite
// logarithms. The operand is clamped into the range first (NaN to 0) and the clamped value is converted,
// so the conversion, a library call, is part of every iteration's work whatever the operand: out-of-range
// values saturate to the limit nearest them that a double holds. The clamped value passes the optimiser's
// barrier, else the compiler would convert the constant limits itself and call the conversion only for an
// operand in range.
inline __int128 saturating_int128(double value) {
  double in_range = std::isnan(value) ? 0.0 : std::clamp(value, int128_lowest_double, int128_highest_double);
  optimiser::launder_register(in_range);
  return static_cast<__int128>(in_range);
}

}  // namespace processors
