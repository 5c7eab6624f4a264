// The three workloads of memory_lite. Each kernel is one loop of `iterations` and nothing else:
// the caller prepares what it needs (the scratch value set to 0, the high-speed array obtained) before its
// opening clock reading. The free store is the measured thing, so every kernel uses plain new/delete.
#pragma once

#include <cstdint>

// Obtain a 16-byte block, store the counter in it, release it: once per iteration.
void allocation_single(std::uint64_t iterations);
void allocation_worker(std::uint64_t iterations);

// Obtain a fresh 16-byte block, store the counter, read it back into `scratch_value`; never released.
void low_speeds_single(std::uint64_t iterations, volatile __int128& scratch_value);
void low_speeds_worker(std::uint64_t iterations, volatile __int128& scratch_value);

// One ascending pass of 16-byte stores over `array` (`iterations` elements, uninitialised, first touched
// here).
void high_speeds_single(std::uint64_t iterations, __int128* array, volatile __int128& scratch_value);
void high_speeds_worker(std::uint64_t iterations, __int128* array, volatile __int128& scratch_value);
