#include "plain_loops.h"

#include <math.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "layout/do_not_optimize.h"

namespace plain_loops {
namespace {

void store_probe(volatile std::uint64_t& probe_index, std::uint64_t i) {
  probe_index = i <= 4096 ? i : (i & 4095);
}

// 1 / divisor in 32-bit signed division, made in every iteration: neither operand is known to the
// compiler, so it can neither hoist the division nor turn it into a comparison.
int one_over(int divisor) {
  int one = 1;
  optimiser::launder_register(one);
  optimiser::launder_register(divisor);
  return one / divisor;
}

// The coordinator's factor is the constant ln 11; a worker's is log(rank XOR 10), evaluated in every
// iteration.
template <bool worker>
double log_factor(int rank) {
  if (!worker) return 2.3978952727983707;
  optimiser::launder_register(rank);
  return std::log(static_cast<double>(rank ^ 10));
}

// sin(sqrt(p·p) × 90) × factor, with p read twice from memory.
template <bool worker>
double sine_term(volatile std::uint64_t& probe_index, int rank) {
  const std::uint64_t square = probe_index * probe_index;
  return std::sin(std::sqrt(static_cast<double>(square)) * 90.0) * log_factor<worker>(rank);
}

// The conversion of a double to the 128-bit type for every double: NaN becomes 0, a value beyond a limit
// becomes that limit (-2^127, or 2^127 - 2^74, the largest double below 2^127), then the run-time
// conversion, called whatever the operand; the barrier keeps the compiler from converting a constant
// limit itself.
__int128 to_int128(double value) {
  if (std::isnan(value)) {
    value = 0.0;
  } else if (value < -0x1p127) {
    value = -0x1p127;
  } else if (value > 0x1.fffffffffffffp126) {
    value = 0x1.fffffffffffffp126;
  }
  optimiser::launder_register(value);
  return static_cast<__int128>(value);
}

template <bool worker>
void float_streaming(std::uint64_t iterations, int divisor, long double* cell_address,
                     volatile std::uint64_t& probe_index) {
  volatile long double& cell = *cell_address;
  const unsigned shift = worker ? static_cast<unsigned>(divisor) & 63u : 1u;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    store_probe(probe_index, i);
    const long double x = cell;
    const long double power = powl(x, static_cast<long double>(one_over(divisor)));
    const std::uint64_t h = (i % (probe_index + 1)) >> shift;
    const long double sum = static_cast<long double>(h) * (power - static_cast<long double>(DBL_MIN)) +
                            static_cast<long double>(5.28294562624475e269);
    cell = sum - static_cast<long double>(sine_term<worker>(probe_index, divisor));
  }
}

template <bool worker>
void integer_streaming(std::uint64_t iterations, int divisor, __int128* cell_address,
                       volatile std::uint64_t& probe_index) {
  volatile __int128& cell = *cell_address;
  const unsigned shift = worker ? static_cast<unsigned>(divisor) & 63u : 1u;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    store_probe(probe_index, i);
    const double x = static_cast<double>(cell);
    const double power = std::pow(x, static_cast<double>(one_over(divisor)));
    const std::uint64_t h = (i % (probe_index + 1)) >> shift;
    const unsigned __int128 product =
        static_cast<unsigned __int128>(to_int128(power - 9223372036854775808.0)) * h + 4294967298u;
    const double y = static_cast<double>(static_cast<__int128>(product));
    cell = to_int128(y - sine_term<worker>(probe_index, divisor));
  }
}

}  // namespace

void effective_frequency(std::uint64_t iterations, volatile std::uint64_t& probe_index) {
  char hex_float[4096];
  char decimal[4096];
  char octal[4096];
  char hex[4096];
  const long double largest = DBL_MAX;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    store_probe(probe_index, i);
    std::sprintf(hex_float, "%LA", largest);
    std::sprintf(decimal, "%llu", ULLONG_MAX);
    std::sprintf(octal, "%llo", ULLONG_MAX);
    std::sprintf(hex, "%llX", ULLONG_MAX);
    optimiser::do_not_optimize(hex_float);
    optimiser::do_not_optimize(decimal);
    optimiser::do_not_optimize(octal);
    optimiser::do_not_optimize(hex);
  }
}

void float_streaming_single(std::uint64_t iterations, int divisor, long double* cell,
                            volatile std::uint64_t& probe_index) {
  float_streaming<false>(iterations, divisor, cell, probe_index);
}

void float_streaming_worker(std::uint64_t iterations, int rank, long double* cell,
                            volatile std::uint64_t& probe_index) {
  float_streaming<true>(iterations, rank, cell, probe_index);
}

void integer_streaming_single(std::uint64_t iterations, int divisor, __int128* cell,
                              volatile std::uint64_t& probe_index) {
  integer_streaming<false>(iterations, divisor, cell, probe_index);
}

void integer_streaming_worker(std::uint64_t iterations, int rank, __int128* cell,
                              volatile std::uint64_t& probe_index) {
  integer_streaming<true>(iterations, rank, cell, probe_index);
}

void logic_streaming(std::uint64_t iterations, bool* cell_address, volatile std::uint64_t& probe_index) {
  volatile bool& cell = *cell_address;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    store_probe(probe_index, i);
    double x = static_cast<double>(~i);
    optimiser::launder_register(x);
    cell = x < DBL_MAX;
  }
}

}  // namespace plain_loops
