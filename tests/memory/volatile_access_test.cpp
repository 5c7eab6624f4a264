// How often each memory kernel touches memory per iteration, read from its own object file: the block's
// 16 bytes stored (and, in the low-speed kernel, loaded back into the scratch value), the high-speed
// element and the scratch value stored once each. A dropped or merged access would leave every value
// and the report as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "volatile_accesses.h"

namespace {

using volatile_accesses::Bytes;
using volatile_accesses::KernelAccesses;
using volatile_accesses::Pointer;

constexpr std::uint64_t element_bytes = 16;
const Bytes stored_once{0, element_bytes};
const Bytes stored_and_loaded_once{element_bytes, element_bytes};

const Pointer block{"block", volatile_accesses::returned_by_call};
const std::vector<Pointer> low_speed_pointers = {block, {"scratch_value", 1}};
const std::vector<Pointer> high_speed_pointers = {{"array", 1}, {"scratch_value", 2}};

// A kernel to a row.
// clang-format off
const std::vector<KernelAccesses> kernels = {
    {"allocation_single", "allocation.cpp", {block}, {{"block", stored_once}}},
    {"allocation_worker", "allocation.cpp", {block}, {{"block", stored_once}}},
    {"low_speeds_single", "low_speeds.cpp", low_speed_pointers,
     {{"block", stored_and_loaded_once}, {"scratch_value", stored_once}}},
    {"low_speeds_worker", "low_speeds.cpp", low_speed_pointers,
     {{"block", stored_and_loaded_once}, {"scratch_value", stored_once}}},
    {"high_speeds_single", "high_speeds.cpp", high_speed_pointers,
     {{"array", stored_once}, {"scratch_value", stored_once}}},
    {"high_speeds_worker", "high_speeds.cpp", high_speed_pointers,
     {{"array", stored_once}, {"scratch_value", stored_once}}},
};
// clang-format on

class MemoryKernelAccesses : public testing::TestWithParam<KernelAccesses> {};

TEST_P(MemoryKernelAccesses, TouchMemoryAsOftenAsTheIterationSays) {
  EXPECT_EQ(volatile_accesses::differences(KERNEL_OBJECTS, GetParam()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kernels, MemoryKernelAccesses, testing::ValuesIn(kernels),
                         [](const testing::TestParamInfo<KernelAccesses>& test) {
                           return test.param.kernel;
                         });

}  // namespace
