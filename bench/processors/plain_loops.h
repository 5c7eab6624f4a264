// Plain loops for the four processor workloads, written from the workloads' description alone and kept
// apart from the programs: the yardstick against which the paired bench measures the project's kernels.
// Each has its kernel's signature and does each step of an iteration in the order described, in the most
// direct form that an optimising build still has to carry out in every iteration.
#pragma once

#include <cstdint>

namespace plain_loops {

void effective_frequency(std::uint64_t iterations, volatile std::uint64_t& probe_index);

// `divisor` is the process count of the coordinator's run; the shift and the logarithm's operand are 1.
void float_streaming_single(std::uint64_t iterations, int divisor, long double* cell,
                            volatile std::uint64_t& probe_index);
void float_streaming_worker(std::uint64_t iterations, int rank, long double* cell,
                            volatile std::uint64_t& probe_index);

void integer_streaming_single(std::uint64_t iterations, int divisor, __int128* cell,
                              volatile std::uint64_t& probe_index);
void integer_streaming_worker(std::uint64_t iterations, int rank, __int128* cell,
                              volatile std::uint64_t& probe_index);

void logic_streaming(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index);

// Second loops for the workloads that carry a value from one iteration to the next, written in another
// form (clobbered_loops.cpp): the cell is an ordinary object, kept in memory between the iterations by an
// empty asm statement that clobbers memory, and Integer Streaming clamps by three comparisons in turn.
// The paired bench holds each kernel against the faster of its loops.
namespace clobbered {

void float_streaming_single(std::uint64_t iterations, int divisor, long double* cell,
                            volatile std::uint64_t& probe_index);
void float_streaming_worker(std::uint64_t iterations, int rank, long double* cell,
                            volatile std::uint64_t& probe_index);
void integer_streaming_single(std::uint64_t iterations, int divisor, __int128* cell,
                              volatile std::uint64_t& probe_index);
void integer_streaming_worker(std::uint64_t iterations, int rank, __int128* cell,
                              volatile std::uint64_t& probe_index);
void logic_streaming(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index);

}  // namespace clobbered

}  // namespace plain_loops
