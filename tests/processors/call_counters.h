// Counts of the library calls that the kernels make. The test program is linked with --wrap on powl, pow,
// sin, log and sprintf, and on the compiler's run-time conversions between the 128-bit integer type and
// double (__floattidf, __fixdfti), so every call from a kernel passes through a counting wrapper before it
// reaches the real function; the sprintf wrapper also keeps the first few texts it produced.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LibraryCalls {
  std::uint64_t powl = 0;
  std::uint64_t pow = 0;
  std::uint64_t sin = 0;
  std::uint64_t log = 0;
  std::uint64_t sprintf = 0;
  std::uint64_t int128_to_double = 0;  // __floattidf
  std::uint64_t double_to_int128 = 0;  // __fixdfti
};

struct CapturedFormatting {
  std::string format;
  std::string text;
  const char* buffer = nullptr;
};

inline constexpr std::size_t captured_formatting_capacity = 8;

// The operands of the latest calls since the last reset, and every value converted by __floattidf while a
// list is given: what the kernels hand the library shows their rank-dependent operands.
struct LatestOperands {
  long double powl_exponent = -1;
  double pow_exponent = -1;
  double log_argument = -1;
};

// The counts since the last reset_library_calls().
const LibraryCalls& library_calls();
// The first captured_formatting_capacity sprintf calls since the last reset, in call order.
const std::array<CapturedFormatting, captured_formatting_capacity>& captured_formatting();
const LatestOperands& latest_operands();
// Until the next reset, every value that __floattidf converts is appended to `values` (none: not kept).
void record_int128_to_double(std::vector<__int128>* values);
void reset_library_calls();
