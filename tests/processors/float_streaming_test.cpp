// The carried value of the Float Streaming kernels after their first iterations and after long runs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "processors/kernels.h"

namespace {

using FloatKernel = void (*)(std::uint64_t, int, long double*, volatile std::uint64_t&);

// The additive constant 2^896 × (1 + 2^−24 + 2^−48). Beside it every sine term (a few units) and every
// h × (1 − DBL_MIN) with h ≤ 4096 vanishes in extended precision.
constexpr long double addend = 0x1.000001000001p896L;
constexpr long double twice_addend = 0x1.000001000001p897L;
constexpr long double infinity = std::numeric_limits<long double>::infinity();
constexpr long double not_a_number = std::numeric_limits<long double>::quiet_NaN();

struct FloatCase {
  const char* name;
  FloatKernel kernel;
  int operand;  // nproc for the single-thread kernel, iproc for a worker
  std::uint64_t iterations;
  long double expected;
};

// Iteration 0: h = 0 and the sine is 0, so the cell receives the addend (worker 10: 0 × −∞ = NaN).
// Iteration 1: h = 1 >> shift = 0, so the cell again receives the addend less a vanishing sine term
// (worker 10: sin 90 > 0 times −∞ gives −∞, and the cell +∞).
// Iteration 2: h = 2 >> shift, 1 for the shift by one bit; with exponent 1 the power is the cell itself
// and the cell doubles to 2 × addend; with exponent 0 the power is 1 and the addend stays (worker 10:
// sin 180 < 0 times −∞ gives +∞, and the cell −∞).
// i = 4096 with exponent 1: the cell grew by up to 2048 each iteration and is +∞; i = 4097 has
// h = 0 and 0 × ∞ makes it NaN for good. At i = 12288 `probe_index` is 0 again.
const FloatCase float_cases[] = {
    {"single_nproc1_count1", float_streaming_single, 1, 1, addend},
    {"single_nproc1_count2", float_streaming_single, 1, 2, addend},
    {"single_nproc1_count3", float_streaming_single, 1, 3, twice_addend},
    {"single_nproc1_count4097", float_streaming_single, 1, 4097, infinity},
    {"single_nproc1_count4098", float_streaming_single, 1, 4098, not_a_number},
    {"single_nproc1_count12289", float_streaming_single, 1, 12289, not_a_number},
    {"single_nproc2_count1", float_streaming_single, 2, 1, addend},
    {"single_nproc2_count2", float_streaming_single, 2, 2, addend},
    {"single_nproc2_count3", float_streaming_single, 2, 3, addend},
    {"single_nproc2_count12289", float_streaming_single, 2, 12289, addend},
    {"worker1_count1", float_streaming_worker, 1, 1, addend},
    {"worker1_count2", float_streaming_worker, 1, 2, addend},
    {"worker1_count3", float_streaming_worker, 1, 3, twice_addend},
    {"worker1_count12289", float_streaming_worker, 1, 12289, not_a_number},
    {"worker2_count1", float_streaming_worker, 2, 1, addend},
    {"worker2_count2", float_streaming_worker, 2, 2, addend},
    {"worker2_count3", float_streaming_worker, 2, 3, addend},
    {"worker10_count1", float_streaming_worker, 10, 1, not_a_number},
    {"worker10_count2", float_streaming_worker, 10, 2, infinity},
    {"worker10_count3", float_streaming_worker, 10, 3, -infinity},
    {"worker10_count12289", float_streaming_worker, 10, 12289, not_a_number},
    {"worker11_count1", float_streaming_worker, 11, 1, addend},
    {"worker11_count2", float_streaming_worker, 11, 2, addend},
    {"worker11_count3", float_streaming_worker, 11, 3, addend},
    {"worker13_count1", float_streaming_worker, 13, 1, addend},
    {"worker13_count2", float_streaming_worker, 13, 2, addend},
    {"worker13_count3", float_streaming_worker, 13, 3, addend},
};

class FloatStreamingTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatStreamingTest, CellHoldsWorkedOutValue) {
  const FloatCase& test_case = GetParam();
  const auto cell = std::make_unique<long double>();
  volatile std::uint64_t probe_index = 0;
  test_case.kernel(test_case.iterations, test_case.operand, cell.get(), probe_index);
  const long double actual = *cell;
  if (std::isnan(test_case.expected)) {
    EXPECT_TRUE(std::isnan(actual)) << static_cast<double>(actual);
  } else {
    EXPECT_EQ(actual, test_case.expected) << static_cast<double>(actual);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatStreamingTest, ::testing::ValuesIn(float_cases),
                         [](const ::testing::TestParamInfo<FloatCase>& test) {
                           return std::string(test.param.name);
                         });

// Worker 10's logarithmic factor is −∞: whatever the sign of the sine, the cell is never finite again,
// and the loop still runs to its end.
TEST(FloatStreamingTest, WorkerTenNeverHoldsAFiniteValue) {
  for (const std::uint64_t iterations : {4097u, 5000u, 9000u}) {
    long double cell = 0;
    volatile std::uint64_t probe_index = 0;
    float_streaming_worker(iterations, 10, &cell, probe_index);
    EXPECT_FALSE(std::isfinite(cell)) << iterations;
  }
}

// With exponent 1 the first iteration's power is whatever the fresh block holds, but it is multiplied by
// h = 0, so any finite starting value gives the same cell.
TEST(FloatStreamingTest, StartingValueOfTheCellPlaysNoPart) {
  for (const long double start : {0.0L, -3.5L, 0x1p16000L}) {
    long double cell = start;
    volatile std::uint64_t probe_index = 0;
    float_streaming_single(1, 1, &cell, probe_index);
    EXPECT_EQ(cell, addend) << static_cast<double>(start);
  }
}

}  // namespace
