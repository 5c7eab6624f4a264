// The second plain loops (plain_loops.h): the carried cell is reached through an ordinary pointer, and an
// empty asm statement that names the pointer and clobbers memory stands between the iterations. The
// compiler must then assume that the asm reads the cell (so the store before it stays) and may change it
// (so the next iteration loads it again), without the cell being a volatile object. The clamp before each
// conversion to the 128-bit type is three comparisons, one after the other.
#include <cmath>
#include <cstdint>

#include "plain_loops.h"

namespace plain_loops::clobbered {
namespace {

// Every access of memory before this point has happened, and every one after it reads memory afresh.
template <class Cell>
void memory_fence_for(Cell* cell) {
  asm volatile("" : : "r"(cell) : "memory");
}

// An int the compiler can neither see through nor take out of the loop, in a register.
int opaque(int value) {
  asm volatile("" : "+r"(value));
  return value;
}

std::uint64_t probe_value(std::uint64_t i) { return i <= 4096 ? i : (i & 4095); }

// NaN becomes 0, then a value above 2^127 - 2^74 (the largest double below 2^127) becomes that, then a
// value below -2^127 becomes that; the operand passes the asm so that the run-time conversion is called
// for the limits too.
__int128 clamped_to_int128(double value) {
  if (value != value) value = 0.0;
  if (value > 0x1.fffffffffffffp126) value = 0x1.fffffffffffffp126;
  if (value < -0x1p127) value = -0x1p127;
  asm volatile("" : "+x"(value));
  return static_cast<__int128>(value);
}

// The coordinator's factor is the constant ln 11; a worker's is log(rank XOR 10), evaluated in every
// iteration.
template <bool worker>
double factor_of(int operand) {
  return worker ? std::log(static_cast<double>(opaque(operand) ^ 10)) : 2.3978952727983707;
}

template <bool worker>
void integer_streaming(std::uint64_t iterations, int operand, __int128* cell,
                       volatile std::uint64_t& probe_index) {
  const unsigned shift = worker ? static_cast<unsigned>(operand) & 63u : 1u;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    probe_index = probe_value(i);
    const double x = static_cast<double>(*cell);
    const double power = std::pow(x, static_cast<double>(opaque(1) / opaque(operand)));
    const double offset = power - 9223372036854775808.0;
    const std::uint64_t h = (i % (probe_index + 1)) >> shift;
    const unsigned __int128 sum = static_cast<unsigned __int128>(clamped_to_int128(offset)) * h + 4294967298u;
    const double y = static_cast<double>(static_cast<__int128>(sum));
    const double root = std::sqrt(static_cast<double>(probe_index * probe_index));
    *cell = clamped_to_int128(y - std::sin(root * 90.0) * factor_of<worker>(operand));
    memory_fence_for(cell);
  }
}

template <bool worker>
void float_streaming(std::uint64_t iterations, int operand, long double* cell,
                     volatile std::uint64_t& probe_index) {
  const unsigned shift = worker ? static_cast<unsigned>(operand) & 63u : 1u;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    probe_index = probe_value(i);
    const long double power = powl(*cell, static_cast<long double>(opaque(1) / opaque(operand)));
    const std::uint64_t h = (i % (probe_index + 1)) >> shift;
    const long double sum =
        static_cast<long double>(h) * (power - 0x1p-1022L) + static_cast<long double>(5.28294562624475e269);
    const double root = std::sqrt(static_cast<double>(probe_index * probe_index));
    *cell = sum - static_cast<long double>(std::sin(root * 90.0) * factor_of<worker>(operand));
    memory_fence_for(cell);
  }
}

}  // namespace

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

void logic_streaming(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index) {
  for (std::uint64_t i = 0; i < iterations; ++i) {
    probe_index = probe_value(i);
    double x = static_cast<double>(~i);
    asm volatile("" : "+x"(x));
    *cell = x < 1.7976931348623157e308;
    memory_fence_for(cell);
  }
}

}  // namespace plain_loops::clobbered
