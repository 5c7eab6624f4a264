// The high-speed kernel writes element i of the caller's array as i, in one pass, and asks the free
// store for nothing itself.
#include "counting_free_store.h"
#include "kernel_cases.h"
#include "memory/kernels.h"

#include <cstring>

namespace {

using HighSpeedsKernelFunction = void(std::uint64_t, __int128*, volatile __int128&);

const NamedKernel<HighSpeedsKernelFunction> high_speeds_kernels[] = {
    {"single", high_speeds_single},
    {"worker", high_speeds_worker},
};

// A byte pattern that no element the kernel writes can contain in its high half.
constexpr unsigned char untouched_byte = 0xA5;

std::uint64_t elements_not_holding_their_index(const __int128* array, std::uint64_t iterations) {
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < iterations; ++i) {
    if (!counting_free_store::holds_index(&array[i], i)) ++wrong;
  }
  return wrong;
}

bool is_untouched(const __int128& element) {
  unsigned char bytes[sizeof element];
  std::memcpy(bytes, &element, sizeof element);
  for (unsigned char byte : bytes) {
    if (byte != untouched_byte) return false;
  }
  return true;
}

class HighSpeedsKernel : public testing::TestWithParam<KernelCase<HighSpeedsKernelFunction>> {};

TEST_P(HighSpeedsKernel, WritesEveryElementAsItsIndexAndAllocatesNothing) {
  const auto& [kernel, iterations] = GetParam();
  // One element more than the pass covers, to see that the pass stops at its end. Every byte starts
  // out as the untouched pattern, so an element the kernel skips cannot pass as written.
  __int128* array = new __int128[iterations + 1];
  std::memset(static_cast<void*>(array), untouched_byte, (iterations + 1) * sizeof(__int128));
  volatile __int128 scratch_value = 0;

  counting_free_store::start_recording(0);
  kernel.run(iterations, array, scratch_value);
  const counting_free_store::Tally tally = counting_free_store::stop_recording();

  EXPECT_EQ(tally.requests, 0u);
  EXPECT_EQ(tally.array_requests, 0u);
  EXPECT_EQ(tally.releases, 0u);
  EXPECT_EQ(tally.array_releases, 0u) << "the array stays allocated";
  EXPECT_EQ(elements_not_holding_their_index(array, iterations), 0u);
  EXPECT_TRUE(is_untouched(array[iterations])) << "nothing is written past element iterations - 1";
  EXPECT_TRUE(holds_last_counter_value(scratch_value, iterations));

  delete[] array;
}

INSTANTIATE_TEST_SUITE_P(Table, HighSpeedsKernel, testing::ValuesIn(kernel_cases(high_speeds_kernels)),
                         KernelCaseName{});

}  // namespace
