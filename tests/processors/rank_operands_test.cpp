// The rank-dependent operands of the Float and Integer Streaming kernels at every rank that has a slot,
// 1 to 4095, so that every bit of each operand is seen: the exponent 1 / d that the power receives, the
// argument iproc XOR 10 of a worker's logarithm, and the shift of the iteration weight, iproc modulo 64,
// seen in the 128-bit value v × (m >> shift) + 2^32 + 2 that Integer Streaming converts to double in every
// iteration. The expected values are worked out here from those definitions, with none of the kernels'
// own helpers; the library calls are watched through the test program's wrappers (call_counters.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "call_counters.h"
#include "processors/kernels.h"

namespace {

constexpr int highest_rank = 4095;  // the per-rank arrays hold ranks 0 to 4095

// The exponent 1 / d in 32-bit integer division: 1 for d = 1, else 0.
double worked_exponent(int divisor) { return divisor == 1 ? 1.0 : 0.0; }

std::string hex_text(__int128 value) {
  const auto bits = static_cast<unsigned __int128>(value);
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(bits >> 64),
                static_cast<unsigned long long>(bits));
  return text;
}

// Iteration i's 128-bit combination with exponent 0: the power is 1, 1 − 2^63 rounds to −2^63, and for
// i ≤ 4096 the remainder modulo (probe index + 1) is i itself; the product and sum wrap modulo 2^128.
__int128 worked_combination(std::uint64_t i, unsigned shift) {
  const unsigned __int128 weight = i >> shift;
  const unsigned __int128 minus_two_to_63 = ~static_cast<unsigned __int128>(0) << 63;
  return static_cast<__int128>(minus_two_to_63 * weight + 4294967298u);
}

// The 4097 iterations 0 to 4096 take the weight's remainder through every value up to 2^12: every shift
// from 0 to 12 gives weights of its own, and 13 and more give 0.
constexpr std::uint64_t iterations = 4097;

// Iteration i converts the carried cell and then its combination, two values to double each.
void expect_combinations(const std::vector<__int128>& converted, unsigned shift, const std::string& what) {
  ASSERT_EQ(converted.size(), 2 * iterations) << what;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    const __int128 expected = worked_combination(i, shift);
    if (converted[2 * i + 1] != expected) {
      ADD_FAILURE() << what << ", iteration " << i << ": combination 0x" << hex_text(converted[2 * i + 1])
                    << ", worked out 0x" << hex_text(expected) << " (shift " << shift << ")";
      return;
    }
  }
}

TEST(RankOperands, IntegerStreamingWorkerAtEveryRank) {
  for (int rank = 1; rank <= highest_rank; ++rank) {
    const std::string what = "worker " + std::to_string(rank);
    std::vector<__int128> converted;
    converted.reserve(2 * iterations);
    reset_library_calls();
    record_int128_to_double(&converted);
    __int128 cell = 0;
    volatile std::uint64_t probe_index = 0;
    integer_streaming_worker(iterations, rank, &cell, probe_index);
    const LatestOperands operands = latest_operands();
    reset_library_calls();
    ASSERT_EQ(operands.pow_exponent, worked_exponent(rank)) << what;
    ASSERT_EQ(operands.log_argument, static_cast<double>(rank ^ 10)) << what;
    // Rank 1's power is the carried cell itself, which the other tests follow.
    if (rank > 1) expect_combinations(converted, static_cast<unsigned>(rank % 64), what);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(RankOperands, IntegerStreamingSingleAtEveryProcessCount) {
  for (int process_count = 1; process_count <= highest_rank; ++process_count) {
    const std::string what = "nproc " + std::to_string(process_count);
    std::vector<__int128> converted;
    reset_library_calls();
    record_int128_to_double(&converted);
    __int128 cell = 0;
    volatile std::uint64_t probe_index = 0;
    // The count is worked in full at the process counts whose bits no other count shows alone.
    const bool whole = process_count > 1 && (process_count & (process_count - 1)) == 0;
    integer_streaming_single(whole ? iterations : 3, process_count, &cell, probe_index);
    const LatestOperands operands = latest_operands();
    reset_library_calls();
    ASSERT_EQ(operands.pow_exponent, worked_exponent(process_count)) << what;
    ASSERT_EQ(operands.log_argument, -1) << what << ": the single-thread kernel evaluates no logarithm";
    if (whole) expect_combinations(converted, 1, what);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(RankOperands, FloatStreamingAtEveryRankAndProcessCount) {
  for (int operand = 1; operand <= highest_rank; ++operand) {
    const std::string what = "operand " + std::to_string(operand);
    long double cell = 0;
    volatile std::uint64_t probe_index = 0;
    reset_library_calls();
    float_streaming_worker(2, operand, &cell, probe_index);
    const LatestOperands worker = latest_operands();
    reset_library_calls();
    float_streaming_single(2, operand, &cell, probe_index);
    const LatestOperands single = latest_operands();
    reset_library_calls();
    ASSERT_EQ(worker.powl_exponent, worked_exponent(operand)) << what;
    ASSERT_EQ(worker.log_argument, static_cast<double>(operand ^ 10)) << what;
    ASSERT_EQ(single.powl_exponent, worked_exponent(operand)) << what;
    ASSERT_EQ(single.log_argument, -1) << what << ": the single-thread kernel evaluates no logarithm";
  }
}

}  // namespace
