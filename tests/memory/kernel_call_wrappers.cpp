// The wrappers that the small build of memory_lite is linked with (--wrap on each kernel): note what the
// plan hands the kernel, then run the real one.
#include <malloc.h>

#include <cstdint>

#include "kernel_call_log.h"
#include "kernel_cell_state.h"
#include "kernel_wrapper.h"
#include "memory/kernels.h"

namespace {

// Whether the high-speed array the plan obtained has room for `count` elements.
const char* array_state(const __int128* array, std::uint64_t count) {
  if (array == nullptr) return "missing";
  return malloc_usable_size(const_cast<__int128*>(array)) >= count * sizeof(__int128) ? "count-elements"
                                                                                      : "too-small";
}

}  // namespace

KERNEL_WRAPPER(allocation_single, std::uint64_t count) {
  kernel_call_log::note("allocation_single", count, "%s", "");
  real_allocation_single(count);
}

KERNEL_WRAPPER(allocation_worker, std::uint64_t count) {
  kernel_call_log::note("allocation_worker", count, "%s", "");
  real_allocation_worker(count);
}

KERNEL_WRAPPER(low_speeds_single, std::uint64_t count, volatile __int128& scratch_value) {
  kernel_call_log::note("low_speeds_single", count, " scratch_value=%s", kernel_cell_state(&scratch_value));
  real_low_speeds_single(count, scratch_value);
}

KERNEL_WRAPPER(low_speeds_worker, std::uint64_t count, volatile __int128& scratch_value) {
  kernel_call_log::note("low_speeds_worker", count, " scratch_value=%s", kernel_cell_state(&scratch_value));
  real_low_speeds_worker(count, scratch_value);
}

KERNEL_WRAPPER(high_speeds_single, std::uint64_t count, __int128* array, volatile __int128& scratch_value) {
  kernel_call_log::note("high_speeds_single", count, " array=%s scratch_value=%s", array_state(array, count),
                        kernel_cell_state(&scratch_value));
  real_high_speeds_single(count, array, scratch_value);
}

KERNEL_WRAPPER(high_speeds_worker, std::uint64_t count, __int128* array, volatile __int128& scratch_value) {
  kernel_call_log::note("high_speeds_worker", count, " array=%s scratch_value=%s", array_state(array, count),
                        kernel_cell_state(&scratch_value));
  real_high_speeds_worker(count, array, scratch_value);
}
