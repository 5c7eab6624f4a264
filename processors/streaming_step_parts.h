// The parts that the Float and the Integer Streaming iterations have in common: the operands that tell the
// coordinator's kernel from a worker's, the quotient that becomes the power's exponent, the weight taken
// from the iteration number, and the sine term subtracted at the end.
#pragma once

#include <cmath>
#include <cstdint>

#include "layout/do_not_optimize.h"

namespace processors {

// The coordinator's kernel: the exponent's divisor is the process count, the weight is shifted by one bit
// and the sine's factor is the constant ln 11, so no logarithm is evaluated in the loop.
struct SingleThreadOperands {
  int process_count;

  int divisor() const { return process_count; }
  unsigned shift() const { return 1; }
  double log_factor() const { return 2.3978952727983707; }  // ln 11, 0x40032EE3B77F374C
};

// A worker's kernel: its rank is the divisor, the shift (modulo 64, as the shift instruction has it) and,
// XOR 10, the argument of a logarithm evaluated in every iteration.
struct WorkerOperands {
  int rank;

  int divisor() const { return rank; }
  unsigned shift() const { return static_cast<unsigned>(rank) & 63u; }
  double log_factor() const {
    int log_rank = rank;
    optimiser::launder_register(log_rank);  // else the loop-invariant logarithm would be hoisted
    return std::log(static_cast<double>(log_rank ^ 10));
  }
};

// 1 / divisor in 32-bit signed division. Both operands pass the optimiser's barrier: with a known
// numerator of 1 the compiler would replace the division by a comparison, and with a known divisor it
// would hoist it out of the loop.
inline int unit_quotient(int divisor) {
  int numerator = 1;
  optimiser::launder_register(numerator);
  optimiser::launder_register(divisor);
  return numerator / divisor;
}

// The iteration number modulo (`probe_index` + 1), shifted right; one read of `probe_index`.
template <class Operands>
inline std::uint64_t iteration_weight(std::uint64_t i, volatile std::uint64_t& probe_index,
                                      const Operands& operands) {
  const std::uint64_t remainder = i % (probe_index + 1);
  return remainder >> operands.shift();
}

// sin(√(p·p) × 90) × the log factor, in double; two reads of `probe_index`. The root gives p back
// exactly, but the square, the root and the sine are all part of the work.
template <class Operands>
inline double sine_term(volatile std::uint64_t& probe_index, const Operands& operands) {
  const std::uint64_t square = probe_index * probe_index;
  const double root = std::sqrt(static_cast<double>(square));
  const double wave = std::sin(root * 90.0);
  return wave * operands.log_factor();
}

}  // namespace processors
