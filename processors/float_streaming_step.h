// The iteration of both Float Streaming kernels, specialised at compile time for the coordinator's or a
// worker's operands.
#pragma once

#include <math.h>
#include <cfloat>
#include <cstdint>

#include "processors/probe_index.h"
#include "processors/streaming_step_parts.h"

namespace processors {

// 2^896 × (1 + 2^−24 + 2^−48), bit pattern 0x77F0000010000010.
inline constexpr long double float_streaming_addend = 0x1.000001000001p896;

// One iteration: cell ← weight × (powl(cell, 1 / divisor) − DBL_MIN) + addend − sine term, the power, the
// combination and the final subtraction in x87 extended precision. The cell is volatile here so that it is
// read from memory at the start and written to memory at the end of every iteration.
template <class Operands>
inline void float_streaming_step(std::uint64_t i, const Operands& operands, volatile long double& cell,
                                 volatile std::uint64_t& probe_index) {
  write_probe_index(probe_index, i);
  const long double carried = cell;
  const int exponent = unit_quotient(operands.divisor());
  const long double power = powl(carried, static_cast<long double>(exponent));
  const std::uint64_t weight = iteration_weight(i, probe_index, operands);
  const long double combined =
      static_cast<long double>(weight) * (power - static_cast<long double>(DBL_MIN)) + float_streaming_addend;
  const double subtrahend = sine_term(probe_index, operands);
  cell = combined - static_cast<long double>(subtrahend);
}

template <class Operands>
inline void float_streaming_loop(std::uint64_t iterations, const Operands& operands, long double* cell,
                                 volatile std::uint64_t& probe_index) {
  volatile long double& carried_cell = *cell;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    float_streaming_step(i, operands, carried_cell, probe_index);
  }
}

}  // namespace processors
