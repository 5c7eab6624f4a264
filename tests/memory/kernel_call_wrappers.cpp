// The wrappers that the small build of memory_lite is linked with (--wrap on each kernel): note what the
// plan hands the kernel, then run the real one.
#include <malloc.h>

#include <cstdint>

#include "kernel_call_log.h"
#include "kernel_cell_state.h"
#include "kernel_wrapper.h"
#include "memory/kernels.h"

namespace {

// Whether the high-speed array the plan obtained has room for `iterations` elements.
const char* array_state(const __int128* array, std::uint64_t iterations) {
  // A null array is reported as missing instead of being passed to malloc_usable_size.
  if (array == nullptr) return "missing";
  // The usable size can exceed what was asked for, so this only tells whether the block is big
  // enough, in bytes: 4 iterations need 64 bytes.
  return malloc_usable_size(const_cast<__int128*>(array)) >= iterations * sizeof(__int128) ? "count-elements"
                                                                                           : "too-small";
}

}  // namespace

// Each wrapper writes its log line before calling real_<kernel>, so the log shows what the plan
// handed over whatever the kernel then does.
KERNEL_WRAPPER(allocation_single, std::uint64_t iterations) {
  // The allocation kernels take nothing but the count, so the suffix format gets an empty string.
  kernel_call_log::note("allocation_single", iterations, "%s", "");
  real_allocation_single(iterations);
}

KERNEL_WRAPPER(allocation_worker, std::uint64_t iterations) {
  kernel_call_log::note("allocation_worker", iterations, "%s", "");
  real_allocation_worker(iterations);
}

KERNEL_WRAPPER(low_speeds_single, std::uint64_t iterations, volatile __int128& scratch_value) {
  // The scratch cell is described before the kernel writes it, so the log shows its state as the
  // plan passed it.
  kernel_call_log::note("low_speeds_single", iterations, " scratch_value=%s",
                        kernel_cell_state(&scratch_value));
  real_low_speeds_single(iterations, scratch_value);
}

KERNEL_WRAPPER(low_speeds_worker, std::uint64_t iterations, volatile __int128& scratch_value) {
  kernel_call_log::note("low_speeds_worker", iterations, " scratch_value=%s",
                        kernel_cell_state(&scratch_value));
  real_low_speeds_worker(iterations, scratch_value);
}

KERNEL_WRAPPER(high_speeds_single, std::uint64_t iterations, __int128* array,
               volatile __int128& scratch_value) {
  // The array's room for iterations elements and the scratch cell's state fill the two fields in
  // the format's order.
  kernel_call_log::note("high_speeds_single", iterations, " array=%s scratch_value=%s",
                        array_state(array, iterations), kernel_cell_state(&scratch_value));
  real_high_speeds_single(iterations, array, scratch_value);
}

KERNEL_WRAPPER(high_speeds_worker, std::uint64_t iterations, __int128* array,
               volatile __int128& scratch_value) {
  kernel_call_log::note("high_speeds_worker", iterations, " array=%s scratch_value=%s",
                        array_state(array, iterations), kernel_cell_state(&scratch_value));
  real_high_speeds_worker(iterations, array, scratch_value);
}
