// A counting free store for the memory kernel tests. This test binary replaces the global operator new
// and operator delete (single-object and array forms) with versions that take their memory from malloc
// and, while a recording is open, tally every request and release. The kernels are compiled apart from
// the tests and call the replaced operators like any other code, so the tally is exactly what a kernel
// asked of the free store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace counting_free_store {

// The two 64-bit halves of a 16-byte value as they lie in memory: low half at byte 0, high at byte 8.
struct Halves {
  std::uint64_t low;
  std::uint64_t high;
};

Halves halves_at(const void* address);

// True if the 16 bytes at `address` hold `index` as a 128-bit integer: low half index, high half 0.
bool holds_index(const void* address, std::uint64_t index);

// What the free store saw while a recording was open.
struct Tally {
  std::uint64_t requests = 0;               // single-object requests (plain new)
  std::uint64_t requests_not_16_bytes = 0;  // single-object requests for any other size than 16
  std::uint64_t array_requests = 0;         // new[]
  std::uint64_t releases = 0;               // single-object releases (plain delete)
  std::uint64_t releases_not_16_bytes = 0;  // sized single-object releases that name another size
  std::uint64_t array_releases = 0;         // delete[]
  // Releases of anything but the one block obtained just before, with no other block outstanding.
  std::uint64_t releases_out_of_step = 0;
  // Releases whose block did not hold the release's own index (0 for the first release, 1 for the
  // second, ...) at the moment it was given back.
  std::uint64_t releases_not_holding_index = 0;
  Halves last_release_held{0, 0};  // what the last released block held
  // Addresses of the single-object blocks obtained, in order; at most the capacity given on starting.
  std::vector<void*> obtained_blocks;
};

// Opens a recording with an empty tally that keeps the addresses of up to `kept_blocks` blocks. Only the
// code under test may run until the recording is stopped: everything it asks of the free store counts.
void start_recording(std::size_t kept_blocks);

// Closes the recording and hands over its tally.
Tally stop_recording();

// Gives back blocks that a kernel obtained and never released, so that a test leaves nothing behind.
void release_blocks(const std::vector<void*>& blocks);

}  // namespace counting_free_store
