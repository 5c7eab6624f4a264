// The carried value of the Integer Streaming kernels after their first iterations and after long runs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "processors/kernels.h"

namespace {

using IntegerKernel = void (*)(std::uint64_t, int, __int128*, volatile std::uint64_t&);

// Decimal text of a 128-bit value, since the test framework cannot print the type.
std::string decimal_text(__int128 value) {
  unsigned __int128 magnitude =
      value < 0 ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return value < 0 ? "-" + digits : digits;
}

struct IntegerCase {
  const char* name;
  IntegerKernel kernel;
  int operand;  // nproc for the single-thread kernel, iproc for a worker
  std::uint64_t iterations;
  const char* expected;
};

constexpr char int128_highest_double_text[] = "170141183460469212842221372237303250944";  // 2^127 - 2^74
constexpr char int128_min_text[] = "-170141183460469231731687303715884105728";

// Iteration 0 (1 iteration): h = 0 and the sine is 0, so the cell receives 2^32 + 2 (worker 10: 0 × −∞ is
// NaN, which converts to 0).
// Iteration 1 (2 iterations): h = 0 (except rank 64, which shifts by 0), so the cell receives
// trunc(4294967298 − sin 90 × f) with sin 90 = 0.894: f = ln 11 → …295.86, ln 8 (rank 2) → …296.14,
// ln 7 (rank 13) → …296.26, ln 1 (rank 11) → …298; worker 10: 4294967298 + ∞ saturates to 2^127 − 2^74,
// the largest double below 2^127.
// Rank 64: h = 1, −2^63 + 4294967298 rounds to the double −9223372032559808512.
// Iteration 2 (3 iterations), sin 180 = −0.801: with exponent 0 and h = 1, −2^63 + 4294967298 rounds to
// −9223372032559808512; with exponent 1 and h = 1, 4294967295 − 2^63 rounds to −2^63 + 4294967296 and
// adding 4294967298 rounds to −9223372028264841216; with h = 0 the cell receives trunc(4294967298 +
// 0.801 × f): ln 8 → …299.67, ln 7 → …299.56, ln 1 → …298; worker 10: −∞, the minimum. Rank 64 (h = 2):
// −2^64 + 4294967298 rounds to −18446744069414584320; rank 65 shifts by 1 like rank 1.
// At i = 12288 `probe_index` and h are 0 again: 4294967298 (worker 10: NaN, 0).
const IntegerCase integer_cases[] = {
    {"single_nproc1_count1", integer_streaming_single, 1, 1, "4294967298"},
    {"single_nproc1_count2", integer_streaming_single, 1, 2, "4294967295"},
    {"single_nproc1_count3", integer_streaming_single, 1, 3, "-9223372028264841216"},
    {"single_nproc1_count12289", integer_streaming_single, 1, 12289, "4294967298"},
    {"single_nproc2_count1", integer_streaming_single, 2, 1, "4294967298"},
    {"single_nproc2_count2", integer_streaming_single, 2, 2, "4294967295"},
    {"single_nproc2_count3", integer_streaming_single, 2, 3, "-9223372032559808512"},
    {"single_nproc2_count8193", integer_streaming_single, 2, 8193, "4294967298"},
    {"worker1_count1", integer_streaming_worker, 1, 1, "4294967298"},
    {"worker1_count2", integer_streaming_worker, 1, 2, "4294967295"},
    {"worker1_count3", integer_streaming_worker, 1, 3, "-9223372028264841216"},
    {"worker1_count12289", integer_streaming_worker, 1, 12289, "4294967298"},
    {"worker2_count1", integer_streaming_worker, 2, 1, "4294967298"},
    {"worker2_count2", integer_streaming_worker, 2, 2, "4294967296"},
    {"worker2_count3", integer_streaming_worker, 2, 3, "4294967299"},
    {"worker10_count1", integer_streaming_worker, 10, 1, "0"},
    {"worker10_count2", integer_streaming_worker, 10, 2, int128_highest_double_text},
    {"worker10_count3", integer_streaming_worker, 10, 3, int128_min_text},
    {"worker10_count12289", integer_streaming_worker, 10, 12289, "0"},
    {"worker11_count1", integer_streaming_worker, 11, 1, "4294967298"},
    {"worker11_count2", integer_streaming_worker, 11, 2, "4294967298"},
    {"worker11_count3", integer_streaming_worker, 11, 3, "4294967298"},
    {"worker13_count1", integer_streaming_worker, 13, 1, "4294967298"},
    {"worker13_count2", integer_streaming_worker, 13, 2, "4294967296"},
    {"worker13_count3", integer_streaming_worker, 13, 3, "4294967299"},
    {"worker64_count2", integer_streaming_worker, 64, 2, "-9223372032559808512"},
    {"worker64_count3", integer_streaming_worker, 64, 3, "-18446744069414584320"},
    {"worker65_count3", integer_streaming_worker, 65, 3, "-9223372032559808512"},
};

class IntegerStreamingTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerStreamingTest, CellHoldsWorkedOutValue) {
  const IntegerCase& test_case = GetParam();
  const auto cell = std::make_unique<__int128>();
  volatile std::uint64_t probe_index = 0;
  test_case.kernel(test_case.iterations, test_case.operand, cell.get(), probe_index);
  EXPECT_EQ(decimal_text(*cell), test_case.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerStreamingTest, ::testing::ValuesIn(integer_cases),
                         [](const ::testing::TestParamInfo<IntegerCase>& test) {
                           return std::string(test.param.name);
                         });

// The first iteration multiplies the converted power of whatever the fresh block holds by h = 0.
TEST(IntegerStreamingTest, StartingValueOfTheCellPlaysNoPart) {
  const __int128 extremes = static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1);
  for (const __int128 start : {static_cast<__int128>(0), extremes, -extremes - 1}) {
    __int128 cell = start;
    volatile std::uint64_t probe_index = 0;
    integer_streaming_single(1, 1, &cell, probe_index);
    EXPECT_EQ(decimal_text(cell), "4294967298") << decimal_text(start);
  }
}

}  // namespace
