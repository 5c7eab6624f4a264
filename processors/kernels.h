// The four workloads of processors_lite. Each kernel is one loop of `iterations` and nothing else:
// the caller prepares what it needs (a fresh scratch cell, `probe_index` set to 0) before its opening clock
// reading, so that only the loop lies between the two readings.
#pragma once

#include <cstdint>

// Four formatted conversions per iteration into four stack buffers that nothing reads.
void effective_frequency_worker(std::uint64_t iterations, volatile std::uint64_t& probe_index);

// Extended-precision power and double sine (and, for a worker, logarithm) carried through `cell`.
void float_streaming_single(std::uint64_t iterations, int nproc, long double* cell,
                            volatile std::uint64_t& probe_index);
void float_streaming_worker(std::uint64_t iterations, int iproc, long double* cell,
                            volatile std::uint64_t& probe_index);

// Signed 128-bit arithmetic mixed with conversions to and from double, carried through `cell`.
void integer_streaming_single(std::uint64_t iterations, int nproc, __int128* cell,
                              volatile std::uint64_t& probe_index);
void integer_streaming_worker(std::uint64_t iterations, int iproc, __int128* cell,
                              volatile std::uint64_t& probe_index);

// Complement, unsigned conversion to double and a comparison with DBL_MAX, stored into `cell`.
void logic_streaming_single(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index);
void logic_streaming_worker(std::uint64_t iterations, bool* cell, volatile std::uint64_t& probe_index);
