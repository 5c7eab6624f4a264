// The Logic Streaming kernels store the outcome of (double)(NOT i) < DBL_MAX, true in every iteration.

#include <gtest/gtest.h>

#include <string>

#include "processors/kernels.h"

namespace {

using LogicKernel = void (*)(std::uint64_t, bool*, volatile std::uint64_t&);

struct LogicCase {
  const char* name;
  LogicKernel kernel;
  std::uint64_t iterations;
};

// Iteration 0 converts 2^64 − 1, which rounds up to 2^64; later ones stay just below; all far below
// DBL_MAX.
const LogicCase logic_cases[] = {
    {"single_count1", logic_streaming_single, 1},
    {"single_count8193", logic_streaming_single, 8193},
    {"worker_count1", logic_streaming_worker, 1},
    {"worker_count8193", logic_streaming_worker, 8193},
};

class LogicStreamingTest : public ::testing::TestWithParam<LogicCase> {};

TEST_P(LogicStreamingTest, CellReceivesTrueWhateverItHeld) {
  bool cell = false;
  volatile std::uint64_t probe_index = 0;
  GetParam().kernel(GetParam().iterations, &cell, probe_index);
  EXPECT_TRUE(cell);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogicStreamingTest, ::testing::ValuesIn(logic_cases),
                         [](const ::testing::TestParamInfo<LogicCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
