// The wrappers that the small build of memory_lite is linked with (--wrap on each kernel's mangled name):
// note what the plan hands the kernel, then run the real one.
#include <malloc.h>

#include <cstdint>

#include "kernel_call_log.h"
#include "kernel_cell_state.h"

namespace {

// Whether the high-speed array the plan obtained has room for `count` elements.
const char* array_state(const __int128* array, std::uint64_t count) {
  if (array == nullptr) return "missing";
  return malloc_usable_size(const_cast<__int128*>(array)) >= count * sizeof(__int128) ? "count-elements"
                                                                                        : "too-small";
}

}  // namespace

extern "C" {

void __real__Z17allocation_singlem(std::uint64_t);
void __wrap__Z17allocation_singlem(std::uint64_t count) {
  kernel_call_log::note("allocation_single", count, "%s", "");
  __real__Z17allocation_singlem(count);
}

void __real__Z17allocation_workerm(std::uint64_t);
void __wrap__Z17allocation_workerm(std::uint64_t count) {
  kernel_call_log::note("allocation_worker", count, "%s", "");
  __real__Z17allocation_workerm(count);
}

void __real__Z17low_speeds_singlemRVn(std::uint64_t, volatile __int128&);
void __wrap__Z17low_speeds_singlemRVn(std::uint64_t count, volatile __int128& scratch_value) {
  kernel_call_log::note("low_speeds_single", count, " scratch_value=%s", kernel_cell_state(&scratch_value));
  __real__Z17low_speeds_singlemRVn(count, scratch_value);
}

void __real__Z17low_speeds_workermRVn(std::uint64_t, volatile __int128&);
void __wrap__Z17low_speeds_workermRVn(std::uint64_t count, volatile __int128& scratch_value) {
  kernel_call_log::note("low_speeds_worker", count, " scratch_value=%s", kernel_cell_state(&scratch_value));
  __real__Z17low_speeds_workermRVn(count, scratch_value);
}

void __real__Z18high_speeds_singlemPnRVn(std::uint64_t, __int128*, volatile __int128&);
void __wrap__Z18high_speeds_singlemPnRVn(std::uint64_t count, __int128* array, volatile __int128& scratch_value) {
  kernel_call_log::note("high_speeds_single", count, " array=%s scratch_value=%s", array_state(array, count),
                        kernel_cell_state(&scratch_value));
  __real__Z18high_speeds_singlemPnRVn(count, array, scratch_value);
}

void __real__Z18high_speeds_workermPnRVn(std::uint64_t, __int128*, volatile __int128&);
void __wrap__Z18high_speeds_workermPnRVn(std::uint64_t count, __int128* array, volatile __int128& scratch_value) {
  kernel_call_log::note("high_speeds_worker", count, " array=%s scratch_value=%s", array_state(array, count),
                        kernel_cell_state(&scratch_value));
  __real__Z18high_speeds_workermPnRVn(count, array, scratch_value);
}

}  // extern "C"
