// The iteration of both Integer Streaming kernels, specialised at compile time for the coordinator's or a
// worker's operands.
#pragma once

#include <cmath>
#include <cstdint>

#include "layout/do_not_optimize.h"
#include "processors/probe_index.h"
#include "processors/saturating_int128.h"
#include "processors/streaming_step_parts.h"

namespace processors {

inline constexpr double integer_streaming_subtrahend = 0x1p63;         // 9223372036854775808.0
inline constexpr std::uint64_t integer_streaming_addend = 4294967298;  // 2^32 + 2

// value × factor + addend modulo 2^128. The arithmetic is unsigned, where wrapping is defined; the
// conversion back to the signed type keeps the bit pattern.
inline __int128 wrapping_multiply_add(__int128 value, std::uint64_t factor, std::uint64_t addend) {
  const unsigned __int128 wrapped = static_cast<unsigned __int128>(value) * factor + addend;
  return static_cast<__int128>(wrapped);
}

// One iteration: cell ← trunc(trunc(pow(cell, 1 / divisor) − 2^63) × weight + addend − sine term), with the
// four conversions between the 128-bit type and double. The store at the end passes the optimiser's
// barrier, which claims to read and change the cell in memory: so the store is made in every iteration,
// and the next iteration reads both halves from memory again. A volatile cell would do the same, but its
// two halves are read into the wrong pair of registers for the conversion's argument and then moved into
// place, three moves on the path that carries the value from one iteration to the next.
template <class Operands>
inline void integer_streaming_step(std::uint64_t i, const Operands& operands, __int128& cell,
                                   volatile std::uint64_t& probe_index) {
  write_probe_index(probe_index, i);
  const double carried = static_cast<double>(cell);
  const double exponent = unit_quotient(operands.divisor());
  const double power = std::pow(carried, exponent);
  const double offset = power - integer_streaming_subtrahend;
  const std::uint64_t weight = iteration_weight(i, probe_index, operands);
  const __int128 combined =
      wrapping_multiply_add(saturating_int128(offset), weight, integer_streaming_addend);
  const double rounded = static_cast<double>(combined);
  const double subtrahend = sine_term(probe_index, operands);
  cell = saturating_int128(rounded - subtrahend);
  optimiser::do_not_optimize(cell);
}

template <class Operands>
inline void integer_streaming_loop(std::uint64_t iterations, const Operands& operands, __int128* cell,
                                   volatile std::uint64_t& probe_index) {
  for (std::uint64_t i = 0; i < iterations; ++i) {
    integer_streaming_step(i, operands, *cell, probe_index);
  }
}

}  // namespace processors
