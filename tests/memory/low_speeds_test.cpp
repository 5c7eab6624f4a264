// The low-speed kernel asks the free store for one fresh 16-byte block per iteration, stores the counter
// in it, reads it back into the scratch value and never gives the block back.
#include "counting_free_store.h"
#include "kernel_cases.h"
#include "memory/kernels.h"

#include <vector>

namespace {

using LowSpeedsKernelFunction = void(std::uint64_t, volatile __int128&);

const NamedKernel<LowSpeedsKernelFunction> low_speeds_kernels[] = {
    {"single", low_speeds_single},
    {"worker", low_speeds_worker},
};

// Blocks whose content is not their position within their own call: block k of the list is block
// k mod iterations of the call that obtained it.
std::uint64_t blocks_not_holding_their_position(const std::vector<void*>& blocks, std::uint64_t iterations) {
  std::uint64_t wrong = 0;
  for (std::uint64_t k = 0; k < blocks.size(); ++k) {
    if (!counting_free_store::holds_index(blocks[k], k % iterations)) ++wrong;
  }
  return wrong;
}

class LowSpeedsKernel : public testing::TestWithParam<KernelCase<LowSpeedsKernelFunction>> {};

TEST_P(LowSpeedsKernel, HoldsOneFreshBlockPerIterationWithItsValue) {
  const auto& [kernel, iterations] = GetParam();
  volatile __int128 scratch_value = 0;

  counting_free_store::start_recording(iterations);
  kernel.run(iterations, scratch_value);
  const counting_free_store::Tally tally = counting_free_store::stop_recording();

  EXPECT_EQ(tally.requests, iterations);
  EXPECT_EQ(tally.requests_not_16_bytes, 0u);
  EXPECT_EQ(tally.releases, 0u) << "no block is given back";
  EXPECT_EQ(tally.array_requests, 0u);
  EXPECT_EQ(tally.array_releases, 0u);
  EXPECT_EQ(blocks_not_holding_their_position(tally.obtained_blocks, iterations), 0u);
  EXPECT_TRUE(holds_last_counter_value(scratch_value, iterations)) << "the last value read back";

  counting_free_store::release_blocks(tally.obtained_blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, LowSpeedsKernel, testing::ValuesIn(kernel_cases(low_speeds_kernels)),
                         KernelCaseName{});

TEST(LowSpeedsKernelCalledTwice, HoldsTheBlocksOfBothCalls) {
  constexpr std::uint64_t iterations = 4097;
  for (const auto& kernel : low_speeds_kernels) {
    SCOPED_TRACE(kernel.name);
    volatile __int128 scratch_value = 0;

    counting_free_store::start_recording(2 * iterations);
    kernel.run(iterations, scratch_value);
    kernel.run(iterations, scratch_value);
    const counting_free_store::Tally tally = counting_free_store::stop_recording();

    EXPECT_EQ(tally.requests, 2 * iterations);
    EXPECT_EQ(tally.releases, 0u);
    EXPECT_EQ(blocks_not_holding_their_position(tally.obtained_blocks, iterations), 0u);

    counting_free_store::release_blocks(tally.obtained_blocks);
  }
}

}  // namespace
