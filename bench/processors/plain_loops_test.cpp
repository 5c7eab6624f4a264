// The plain loops make every library call that their workloads name, in every iteration, and leave the
// same values as the project's kernels: else the paired bench would compare unlike work.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "call_counters.h"
#include "plain_loops.h"
#include "processors/kernels.h"

namespace {

using Loop = std::function<void(std::uint64_t iterations, volatile std::uint64_t& probe_index)>;

template <class Cell>
Loop streaming(void (*loop)(std::uint64_t, int, Cell*, volatile std::uint64_t&), int operand) {
  // Each call gets its own fresh cell: make_unique value-initialises it, so every run starts from
  // zero and the counts do not depend on earlier cases. The cell is freed when the run ends.
  return [loop, operand](std::uint64_t iterations, volatile std::uint64_t& probe_index) {
    const auto cell = std::make_unique<Cell>();
    loop(iterations, operand, cell.get(), probe_index);
  };
}

// This is the same wrapping for the logic loops, whose cell starts as false in each call.
Loop logic(void (*loop)(std::uint64_t, bool*, volatile std::uint64_t&)) {
  return [loop](std::uint64_t iterations, volatile std::uint64_t& probe_index) {
    const auto cell = std::make_unique<bool>();
    loop(iterations, cell.get(), probe_index);
  };
}

// `name` becomes the suffix of the instantiated test's name. `per_iteration` holds one iteration's
// counts in the order listed above `call_cases`, and the test multiplies it by the iteration
// count.
struct CallCase {
  const char* name;
  Loop loop;
  LibraryCalls per_iteration;
};

// powl, pow, sin, log, sprintf, 128-bit to double, double to 128-bit.
const CallCase call_cases[] = {
    {"effective_frequency",
     [](std::uint64_t iterations, volatile std::uint64_t& probe_index) {
       plain_loops::effective_frequency(iterations, probe_index);
     },
     {0, 0, 0, 0, 4, 0, 0}},
    {"float_single_nproc1", streaming(plain_loops::float_streaming_single, 1), {1, 0, 1, 0, 0, 0, 0}},
    {"float_single_nproc2", streaming(plain_loops::float_streaming_single, 2), {1, 0, 1, 0, 0, 0, 0}},
    {"float_worker10", streaming(plain_loops::float_streaming_worker, 10), {1, 0, 1, 1, 0, 0, 0}},
    {"float_worker11", streaming(plain_loops::float_streaming_worker, 11), {1, 0, 1, 1, 0, 0, 0}},
    {"integer_single_nproc1", streaming(plain_loops::integer_streaming_single, 1), {0, 1, 1, 0, 0, 2, 2}},
    {"integer_single_nproc2", streaming(plain_loops::integer_streaming_single, 2), {0, 1, 1, 0, 0, 2, 2}},
    {"integer_worker1", streaming(plain_loops::integer_streaming_worker, 1), {0, 1, 1, 1, 0, 2, 2}},
    {"integer_worker10", streaming(plain_loops::integer_streaming_worker, 10), {0, 1, 1, 1, 0, 2, 2}},
    {"logic", logic(plain_loops::logic_streaming), {0, 0, 0, 0, 0, 0, 0}},
    {"clobbered_float_single_nproc1",
     streaming(plain_loops::clobbered::float_streaming_single, 1),
     {1, 0, 1, 0, 0, 0, 0}},
    {"clobbered_float_worker10",
     streaming(plain_loops::clobbered::float_streaming_worker, 10),
     {1, 0, 1, 1, 0, 0, 0}},
    {"clobbered_integer_single_nproc1",
     streaming(plain_loops::clobbered::integer_streaming_single, 1),
     {0, 1, 1, 0, 0, 2, 2}},
    {"clobbered_integer_single_nproc2",
     streaming(plain_loops::clobbered::integer_streaming_single, 2),
     {0, 1, 1, 0, 0, 2, 2}},
    {"clobbered_integer_worker1",
     streaming(plain_loops::clobbered::integer_streaming_worker, 1),
     {0, 1, 1, 1, 0, 2, 2}},
    {"clobbered_integer_worker10",
     streaming(plain_loops::clobbered::integer_streaming_worker, 10),
     {0, 1, 1, 1, 0, 2, 2}},
    {"clobbered_logic", logic(plain_loops::clobbered::logic_streaming), {0, 0, 0, 0, 0, 0, 0}},
};

// The counts as one comparable value, each scaled by `iterations`.
auto counts_of(const LibraryCalls& calls, std::uint64_t iterations = 1) {
  // The vector lets one EXPECT_EQ compare all seven counts and print every one of them on a
  // mismatch. For example, float_worker10 over 8193 iterations expects {8193, 0, 8193, 8193, 0, 0,
  // 0}.
  return std::vector<std::uint64_t>{calls.powl * iterations,
                                    calls.pow * iterations,
                                    calls.sin * iterations,
                                    calls.log * iterations,
                                    calls.sprintf * iterations,
                                    calls.int128_to_double * iterations,
                                    calls.double_to_int128 * iterations};
}

class PlainLoopCalls : public testing::TestWithParam<CallCase> {};

TEST_P(PlainLoopCalls, EachIterationMakesItsCallsAndStoresItsProbeIndex) {
  const CallCase& test_case = GetParam();
  // Past i = 4096 and 8192, where `probe_index` wraps and the exponent-1 runs overflow.
  constexpr std::uint64_t iterations = 8193;
  volatile std::uint64_t probe_index = 0;
  // Clearing the counters first keeps calls made by earlier cases or setup out of this case's
  // totals.
  reset_library_calls();
  test_case.loop(iterations, probe_index);
  EXPECT_EQ(counts_of(library_calls()), counts_of(test_case.per_iteration, iterations));
  EXPECT_EQ(probe_index, 0u) << "i = 8192 stores 8192 AND 4095";
}

// Google Test requires these names to be unique and made only of letters, digits and underscores,
// so each new case needs a fresh identifier.
INSTANTIATE_TEST_SUITE_P(Loops, PlainLoopCalls, testing::ValuesIn(call_cases),
                         [](const testing::TestParamInfo<CallCase>& test) { return test.param.name; });

TEST(PlainLoopTexts, EffectiveFrequencyFormatsTheFourValues) {
  volatile std::uint64_t probe_index = 0;
  reset_library_calls();
  // One iteration makes exactly four formatting calls, recorded in call order, so the indices 0 to
  // 3 follow the four sprintf lines. The %LA text itself is not compared, only its format.
  plain_loops::effective_frequency(1, probe_index);
  const auto& texts = captured_formatting();
  EXPECT_EQ(texts[0].format, "%LA");
  EXPECT_EQ(texts[1].text, "18446744073709551615");
  // 2^64 - 1 has 64 bits, and 64 = 1 + 3 × 21, so in octal it is a 1 followed by twenty-one 7s.
  EXPECT_EQ(texts[2].text, "1777777777777777777777");
  EXPECT_EQ(texts[3].text, "FFFFFFFFFFFFFFFF");
}

// The bytes that hold a cell's value: all 16 of a 128-bit integer, the first 10 of an x87 long double
// (the rest is padding).
std::string value_bytes(const __int128& cell) {
  // Comparing bytes rather than values lets a NaN cell match a NaN cell, since NaN is unequal to
  // itself. It also tells +0 and -0 apart.
  return std::string(reinterpret_cast<const char*>(&cell), sizeof cell);
}

std::string value_bytes(const long double& cell) {
  return std::string(reinterpret_cast<const char*>(&cell), 10);
}

template <class Cell>
using StreamingLoop = void (*)(std::uint64_t, int, Cell*, volatile std::uint64_t&);

template <class Cell>
std::string cell_after(StreamingLoop<Cell> loop, int operand, std::uint64_t iterations) {
  // The kernel and the plain loop each start from a zeroed cell and a `probe_index` of 0, so any
  // difference comes from the loops alone.
  Cell cell{};
  volatile std::uint64_t probe_index = 0;
  loop(iterations, operand, &cell, probe_index);
  return value_bytes(cell);
}

struct SameValueCase {
  // One operand serves as the coordinator's divisor and the worker's rank. Integer 1/2 is 0, so
  // operand 2 gives exponent 0. 10 XOR 10 is 0, so log gives minus infinity. 11 XOR 10 is 1, so
  // log gives 0. 65 & 63 is 1, so rank 65 shifts by 1, the same as the coordinator.
  int operand;
  std::uint64_t iterations;
};

// Every rank class of the paired bench, after the first iterations, after the carried value's overflow
// (exponent 1) and after `probe_index` has wrapped.
const SameValueCase same_value_cases[] = {{1, 1},    {1, 2},     {1, 3},    {1, 700},   {1, 4097},
                                          {1, 8193}, {2, 3},     {2, 8193}, {10, 1},    {10, 2},
                                          {10, 3},   {10, 4099}, {11, 3},   {11, 5000}, {65, 3}};

class PlainLoopValues : public testing::TestWithParam<SameValueCase> {};

// Both plain forms are held against the same kernel. A case fails if either form's final cell
// differs in any value byte.
TEST_P(PlainLoopValues, LeaveTheKernelsCells) {
  const auto [operand, iterations] = GetParam();
  EXPECT_EQ(cell_after(plain_loops::float_streaming_single, operand, iterations),
            cell_after(float_streaming_single, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::float_streaming_worker, operand, iterations),
            cell_after(float_streaming_worker, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::integer_streaming_single, operand, iterations),
            cell_after(integer_streaming_single, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::integer_streaming_worker, operand, iterations),
            cell_after(integer_streaming_worker, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::clobbered::float_streaming_single, operand, iterations),
            cell_after(float_streaming_single, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::clobbered::float_streaming_worker, operand, iterations),
            cell_after(float_streaming_worker, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::clobbered::integer_streaming_single, operand, iterations),
            cell_after(integer_streaming_single, operand, iterations));
  EXPECT_EQ(cell_after(plain_loops::clobbered::integer_streaming_worker, operand, iterations),
            cell_after(integer_streaming_worker, operand, iterations));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainLoopValues, testing::ValuesIn(same_value_cases),
                         [](const testing::TestParamInfo<SameValueCase>& test) {
                           // This gives names such as "operand10_count4099", unique across the
                           // table above.
                           return "operand" + std::to_string(test.param.operand) + "_count" +
                                  std::to_string(test.param.iterations);
                         });

TEST(PlainLoopValues, LogicStoresTrue) {
  // ~i converts to at most about 1.8e19, far below DBL_MAX, so every store is true. The cell
  // starts false, so a loop that never stored would fail the check.
  for (const auto loop : {plain_loops::logic_streaming, plain_loops::clobbered::logic_streaming}) {
    bool cell = false;
    volatile std::uint64_t probe_index = 0;
    loop(3, &cell, probe_index);
    EXPECT_TRUE(cell);
  }
}

}  // namespace
