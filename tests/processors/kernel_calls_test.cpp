// Every iteration of every kernel makes its library calls, however constant their arguments look.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_counters.h"
#include "kernel_runs.h"

namespace {

class KernelCallsTest : public ::testing::TestWithParam<KernelRun> {};

TEST_P(KernelCallsTest, EachIterationMakesItsCalls) {
  const KernelRun& kernel = GetParam();
  // Crosses i = 4096, where `probe_index` turns from the iteration number to its low twelve bits.
  constexpr std::uint64_t iterations = 4500;
  volatile std::uint64_t probe_index = 0;
  reset_library_calls();
  kernel.run(iterations, probe_index);
  const LibraryCalls calls = library_calls();
  EXPECT_EQ(calls.powl, iterations * kernel.calls.powl);
  EXPECT_EQ(calls.pow, iterations * kernel.calls.pow);
  EXPECT_EQ(calls.sin, iterations * kernel.calls.sin);
  EXPECT_EQ(calls.log, iterations * kernel.calls.log);
  EXPECT_EQ(calls.sprintf, iterations * kernel.calls.sprintf);
  EXPECT_EQ(calls.int128_to_double, iterations * kernel.calls.int128_to_double);
  EXPECT_EQ(calls.double_to_int128, iterations * kernel.calls.double_to_int128);
}

TEST_P(KernelCallsTest, ZeroCountMakesNoCallAndLeavesProbeAlone) {
  volatile std::uint64_t probe_index = 77;
  reset_library_calls();
  GetParam().run(0, probe_index);
  const LibraryCalls calls = library_calls();
  EXPECT_EQ(calls.powl + calls.pow + calls.sin + calls.log + calls.sprintf + calls.int128_to_double +
                calls.double_to_int128,
            0u);
  EXPECT_EQ(probe_index, 77u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelCallsTest, ::testing::ValuesIn(all_kernel_runs()),
                         [](const ::testing::TestParamInfo<KernelRun>& test) { return test.param.name; });

struct ProbeCase {
  std::uint64_t iterations;
  std::uint64_t last_probe_index;
};

// The value left by the last iteration, i = iterations − 1.
const ProbeCase probe_cases[] = {
    {1, 0},        // i = 0
    {4097, 4096},  // i = 4096 still stores itself: the comparison is inclusive
    {4098, 1},     // i = 4097 AND 4095
    {8192, 4095},  // i = 8191 AND 4095
    {8193, 0},     // i = 8192 AND 4095
};

// The first run of each kernel: the value stored into `probe_index` depends on the iteration number alone,
// so the kernel's other operands would only repeat the same stores.
std::vector<KernelRun> one_run_per_kernel() {
  std::vector<KernelRun> runs;
  for (const KernelRun& run : all_kernel_runs()) {
    if (runs.empty() || runs.back().kernel != run.kernel) runs.push_back(run);
  }
  return runs;
}

class ProbeIndexTest : public ::testing::TestWithParam<std::tuple<KernelRun, ProbeCase>> {};

TEST_P(ProbeIndexTest, LastIterationLeavesItsValue) {
  const auto& [kernel, probe_case] = GetParam();
  volatile std::uint64_t probe_index = 0;
  kernel.run(probe_case.iterations, probe_index);
  EXPECT_EQ(probe_index, probe_case.last_probe_index);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ProbeIndexTest,
                         ::testing::Combine(::testing::ValuesIn(one_run_per_kernel()),
                                            ::testing::ValuesIn(probe_cases)),
                         [](const ::testing::TestParamInfo<std::tuple<KernelRun, ProbeCase>>& test) {
                           return std::get<0>(test.param).kernel + "_count" +
                                  std::to_string(std::get<1>(test.param).iterations);
                         });

}  // namespace
