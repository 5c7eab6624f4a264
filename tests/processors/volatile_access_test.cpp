// How often each processor kernel touches its volatile cells per iteration, and from how many places it
// makes its library calls and 128-bit conversions, read from its own object file:
// one store of `probe_index` in every kernel, three reads of it in each streaming step that computes a
// weight and a sine term, and the carried cell read once and written once (both halves of a 128-bit cell,
// the x87 cell's ten bytes). The values and the report would not change if one of these were dropped.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "volatile_accesses.h"

namespace {

using volatile_accesses::Bytes;
using volatile_accesses::KernelAccesses;
using volatile_accesses::Pointer;

constexpr std::uint64_t probe_bytes = 8;
const Bytes probe_written_only{0, probe_bytes};
const Bytes probe_written_and_read_three_times{3 * probe_bytes, probe_bytes};
const Bytes x87_cell_read_and_written{10, 10};
const Bytes int128_cell_read_and_written{16, 16};

const std::vector<Pointer> streaming_pointers = {{"cell", 2}, {"probe_index", 3}};
const std::vector<Pointer> logic_pointers = {{"cell", 1}, {"probe_index", 2}};

// A kernel to a row.
// clang-format off
const std::vector<KernelAccesses> kernels = {
    {"effective_frequency_worker", "effective_frequency_worker.cpp", {{"probe_index", 1}},
     {{"probe_index", probe_written_only}}},
    {"float_streaming_single", "float_streaming_single.cpp", streaming_pointers,
     {{"probe_index", probe_written_and_read_three_times}, {"cell", x87_cell_read_and_written}}},
    {"float_streaming_worker", "float_streaming_worker.cpp", streaming_pointers,
     {{"probe_index", probe_written_and_read_three_times}, {"cell", x87_cell_read_and_written}}},
    {"integer_streaming_single", "integer_streaming_single.cpp", streaming_pointers,
     {{"probe_index", probe_written_and_read_three_times}, {"cell", int128_cell_read_and_written}}},
    {"integer_streaming_worker", "integer_streaming_worker.cpp", streaming_pointers,
     {{"probe_index", probe_written_and_read_three_times}, {"cell", int128_cell_read_and_written}}},
    // The outcome is one bool stored per iteration.
    {"logic_streaming_single", "logic_streaming_single.cpp", logic_pointers,
     {{"probe_index", probe_written_only}, {"cell", Bytes{0, 1}}}},
    {"logic_streaming_worker", "logic_streaming_worker.cpp", logic_pointers,
     {{"probe_index", probe_written_only}, {"cell", Bytes{0, 1}}}},
};
// clang-format on

class ProcessorKernelAccesses : public testing::TestWithParam<KernelAccesses> {};

TEST_P(ProcessorKernelAccesses, TouchTheVolatileCellsAsOftenAsTheIterationSays) {
  EXPECT_EQ(volatile_accesses::differences(KERNEL_OBJECTS, GetParam()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kernels, ProcessorKernelAccesses, testing::ValuesIn(kernels),
                         [](const testing::TestParamInfo<KernelAccesses>& test) {
                           return test.param.kernel;
                         });

// The library calls and the run-time conversions between the 128-bit type and double, each in one place
// of the streaming kernels' loops: a call that the compiler had folded to a constant or moved out of the
// loop would be missing or stand elsewhere.
const std::map<std::string, unsigned> float_single_calls = {{"powl", 1}, {"sin", 1}, {"log", 0}};
const std::map<std::string, unsigned> float_worker_calls = {{"powl", 1}, {"sin", 1}, {"log", 1}};
const std::map<std::string, unsigned> integer_single_calls = {
    {"pow", 1}, {"sin", 1}, {"log", 0}, {"__floattidf", 2}, {"__fixdfti", 2}};
const std::map<std::string, unsigned> integer_worker_calls = {
    {"pow", 1}, {"sin", 1}, {"log", 1}, {"__floattidf", 2}, {"__fixdfti", 2}};

const std::vector<volatile_accesses::KernelCalls> kernel_calls = {
    {"float_streaming_single", "float_streaming_single.cpp", float_single_calls},
    {"float_streaming_worker", "float_streaming_worker.cpp", float_worker_calls},
    {"integer_streaming_single", "integer_streaming_single.cpp", integer_single_calls},
    {"integer_streaming_worker", "integer_streaming_worker.cpp", integer_worker_calls},
};

class ProcessorKernelCallSites : public testing::TestWithParam<volatile_accesses::KernelCalls> {};

TEST_P(ProcessorKernelCallSites, CallEachFunctionFromOnePlaceInTheLoop) {
  EXPECT_EQ(volatile_accesses::call_differences(KERNEL_OBJECTS, GetParam()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kernels, ProcessorKernelCallSites, testing::ValuesIn(kernel_calls),
                         [](const testing::TestParamInfo<volatile_accesses::KernelCalls>& test) {
                           return test.param.kernel;
                         });

}  // namespace
