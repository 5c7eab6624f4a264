// The allocation kernel asks the free store for one 16-byte block per iteration, stores the counter in
// it and gives it back before the next iteration starts.
#include "counting_free_store.h"
#include "kernel_cases.h"
#include "memory/kernels.h"

namespace {

using AllocationKernelFunction = void(std::uint64_t);

// Coordinator's kernel first: kernel_cases runs both kernels at every small count and only this
// first one at the shipped count.
const NamedKernel<AllocationKernelFunction> allocation_kernels[] = {
    {"single", allocation_single},
    {"worker", allocation_worker},
};

class AllocationKernel : public testing::TestWithParam<KernelCase<AllocationKernelFunction>> {};

TEST_P(AllocationKernel, ObtainsStoresAndReleasesOneSixteenByteBlockPerIteration) {
  const auto& [kernel, iterations] = GetParam();

  // No addresses are kept, since every block should be back before the call returns.
  counting_free_store::start_recording(0);
  kernel.run(iterations);
  const counting_free_store::Tally tally = counting_free_store::stop_recording();

  EXPECT_EQ(tally.requests, iterations);
  EXPECT_EQ(tally.requests_not_16_bytes, 0u);
  EXPECT_EQ(tally.releases, iterations) << "every block is given back, none is held after the call";
  EXPECT_EQ(tally.releases_not_16_bytes, 0u);
  EXPECT_EQ(tally.releases_out_of_step, 0u) << "each block is released before the next is obtained";
  EXPECT_EQ(tally.releases_not_holding_index, 0u) << "release i gives back a block holding i";
  EXPECT_EQ(tally.array_requests, 0u);
  EXPECT_EQ(tally.array_releases, 0u);
  // With 3 iterations the released blocks hold 0, 1 and 2, so the last held 2; with 0 iterations
  // nothing is released and the tally's {0, 0} start matches last_counter_value(0).
  EXPECT_EQ(tally.last_release_held.low, last_counter_value(iterations));
  EXPECT_EQ(tally.last_release_held.high, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, AllocationKernel, testing::ValuesIn(kernel_cases(allocation_kernels)),
                         KernelCaseName{});

}  // namespace
