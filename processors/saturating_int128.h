// Conversion of a double to the signed 128-bit type that is defined for every double.
#pragma once

#include <emmintrin.h>

#include "frame/do_not_optimize.h"

namespace processors {

// The range of the type as doubles: -2^127, its minimum, and 2^127 - 2^74, the largest double below 2^127.
inline constexpr double int128_lowest_double = -0x1p127;
inline constexpr double int128_highest_double = 0x1.fffffffffffffp126;

// Truncates toward zero like the built-in conversion, which is undefined outside the type's range. The
// Integer Streaming kernels meet such doubles in the carried value's overflowing runs and with infinite
// logarithms. The operand is clamped into the range first (NaN to 0) and the clamped value is converted,
// so the conversion, a library call, is part of every iteration's work whatever the operand: out-of-range
// values saturate to the limit nearest them that a double holds.
//
// The clamp is three selects with no branch: a mask that zeroes a NaN, then the maximum with the lowest
// and the minimum with the highest limit (SSE2 maxsd and minsd, which take the limit when the other
// operand is a NaN; there is none left by then). Written as comparisons, the compiler turned the lower
// bound into a branch that skips the upper one; worker 10's operand is +infinity or -infinity as the
// sign of its sine goes, with no pattern that a branch predictor can follow, so that branch missed in
// about every other iteration. The clamped value passes the optimiser's barrier, else the compiler could
// still convert a constant limit itself and call the conversion only for an operand in range.
inline __int128 saturating_int128(double value) {
  const __m128d operand = _mm_set_sd(value);
  const __m128d number_or_zero = _mm_and_pd(_mm_cmpord_sd(operand, operand), operand);
  const __m128d above_lowest = _mm_max_sd(number_or_zero, _mm_set_sd(int128_lowest_double));
  const __m128d in_range = _mm_min_sd(above_lowest, _mm_set_sd(int128_highest_double));
  double clamped = _mm_cvtsd_f64(in_range);
  frame::launder_register(clamped);
  return static_cast<__int128>(clamped);
}

}  // namespace processors
