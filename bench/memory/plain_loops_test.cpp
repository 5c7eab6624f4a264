// The memory plain loops ask the free store for what their workloads name, in every iteration, and
// leave the values described: else the paired bench would compare unlike work.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "counting_free_store.h"
#include "plain_loops.h"

namespace {

constexpr std::uint64_t count = 1000;

// The volatile value is copied into a plain local first, so that holds_index is handed an ordinary
// pointer rather than one to volatile storage.
bool holds(volatile __int128& value, std::uint64_t expected) {
  const __int128 copy = value;
  return counting_free_store::holds_index(&copy, expected);
}

TEST(MemoryPlainLoops, AllocationObtainsStoresAndReleasesOneBlockPerIteration) {
  counting_free_store::start_recording(0);
  plain_loops::allocation(count);
  const counting_free_store::Tally tally = counting_free_store::stop_recording();
  EXPECT_EQ(tally.requests, count);
  EXPECT_EQ(tally.requests_not_16_bytes, 0u);
  EXPECT_EQ(tally.releases, count);
  EXPECT_EQ(tally.releases_not_16_bytes, 0u);
  EXPECT_EQ(tally.releases_out_of_step, 0u);
  EXPECT_EQ(tally.releases_not_holding_index, 0u);
}

// low_speeds never releases its blocks, so this test records each block obtained, checks that
// block i holds i, and gives them all back at the end.
TEST(MemoryPlainLoops, LowSpeedsKeepsOneFreshBlockPerIterationAndReadsItBack) {
  volatile __int128 scratch_value = 0;
  counting_free_store::start_recording(count);
  plain_loops::low_speeds(count, scratch_value);
  const counting_free_store::Tally tally = counting_free_store::stop_recording();
  EXPECT_EQ(tally.requests, count);
  EXPECT_EQ(tally.requests_not_16_bytes, 0u);
  EXPECT_EQ(tally.releases, 0u);
  ASSERT_EQ(tally.obtained_blocks.size(), count);
  for (std::uint64_t i = 0; i < count; ++i) {
    EXPECT_TRUE(counting_free_store::holds_index(tally.obtained_blocks[i], i)) << i;
  }
  // After the last iteration the scratch value must hold the final index, count - 1 = 999.
  EXPECT_TRUE(holds(scratch_value, count - 1));
  // The loop's releases tally is 0, so the test itself returns the 1000 blocks.
  counting_free_store::release_blocks(tally.obtained_blocks);
}

TEST(MemoryPlainLoops, HighSpeedsStoresEveryIndexWithoutAskingTheFreeStore) {
  const auto array = std::make_unique<__int128[]>(count);
  // Every byte is set to a fixed pattern, so an element the loop skipped would fail the check
  // below.
  std::memset(array.get(), 0xA5, count * sizeof(__int128));
  volatile __int128 scratch_value = 0;
  // The array is made before recording starts, so its own request is not tallied.
  counting_free_store::start_recording(0);
  plain_loops::high_speeds(count, array.get(), scratch_value);
  const counting_free_store::Tally tally = counting_free_store::stop_recording();
  EXPECT_EQ(tally.requests + tally.array_requests + tally.releases + tally.array_releases, 0u);
  for (std::uint64_t i = 0; i < count; ++i) {
    EXPECT_TRUE(counting_free_store::holds_index(&array[i], i)) << i;
  }
  EXPECT_TRUE(holds(scratch_value, count - 1));
}

}  // namespace
