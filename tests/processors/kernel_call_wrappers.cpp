// The wrappers that the small build of processors_lite is linked with (--wrap on each kernel): note what
// the plan hands the kernel, then run the real one.
#include <cstdint>

#include "kernel_call_log.h"
#include "kernel_cell_state.h"
#include "kernel_wrapper.h"
#include "processors/kernels.h"

namespace {

// Reads the volatile probe once and widens it to unsigned long long, the type that %llu expects.
unsigned long long value_of(volatile std::uint64_t& probe_index) { return probe_index; }

// A Float or Integer Streaming kernel's call: its nproc or iproc (`operand_name`), its cell, probe_index.
template <class Cell>
void note_streaming(const char* kernel, std::uint64_t iterations, const char* operand_name, int operand,
                    Cell* cell, volatile std::uint64_t& probe_index) {
  // The note is taken before the real kernel runs. So the logged cell state and probe_index are
  // the values the plan handed in, not those the kernel leaves behind.
  kernel_call_log::note(kernel, iterations, " %s=%d cell=%s probe_index=%llu", operand_name, operand,
                        kernel_cell_state(cell), value_of(probe_index));
}

}  // namespace

// Every wrapper follows the same order: note the call, then pass the same arguments unchanged to
// the real kernel. Swapping the order would log the kernel's outputs instead of its inputs.
KERNEL_WRAPPER(effective_frequency_worker, std::uint64_t iterations, volatile std::uint64_t& probe_index) {
  kernel_call_log::note("effective_frequency_worker", iterations, " probe_index=%llu", value_of(probe_index));
  real_effective_frequency_worker(iterations, probe_index);
}

KERNEL_WRAPPER(float_streaming_single, std::uint64_t iterations, int nproc, long double* cell,
               volatile std::uint64_t& probe_index) {
  // The single-thread kernels log their operand as nproc and the workers as iproc, so the log
  // tells a process count from a rank.
  note_streaming("float_streaming_single", iterations, "nproc", nproc, cell, probe_index);
  real_float_streaming_single(iterations, nproc, cell, probe_index);
}

KERNEL_WRAPPER(float_streaming_worker, std::uint64_t iterations, int iproc, long double* cell,
               volatile std::uint64_t& probe_index) {
  note_streaming("float_streaming_worker", iterations, "iproc", iproc, cell, probe_index);
  real_float_streaming_worker(iterations, iproc, cell, probe_index);
}

KERNEL_WRAPPER(integer_streaming_single, std::uint64_t iterations, int nproc, __int128* cell,
               volatile std::uint64_t& probe_index) {
  note_streaming("integer_streaming_single", iterations, "nproc", nproc, cell, probe_index);
  real_integer_streaming_single(iterations, nproc, cell, probe_index);
}

KERNEL_WRAPPER(integer_streaming_worker, std::uint64_t iterations, int iproc, __int128* cell,
               volatile std::uint64_t& probe_index) {
  note_streaming("integer_streaming_worker", iterations, "iproc", iproc, cell, probe_index);
  real_integer_streaming_worker(iterations, iproc, cell, probe_index);
}

KERNEL_WRAPPER(logic_streaming_single, std::uint64_t iterations, bool* cell,
               volatile std::uint64_t& probe_index) {
  // The Logic Streaming kernels take no nproc or iproc, so they call note directly with a shorter
  // format instead of going through note_streaming.
  kernel_call_log::note("logic_streaming_single", iterations, " cell=%s probe_index=%llu",
                        kernel_cell_state(cell), value_of(probe_index));
  real_logic_streaming_single(iterations, cell, probe_index);
}

KERNEL_WRAPPER(logic_streaming_worker, std::uint64_t iterations, bool* cell,
               volatile std::uint64_t& probe_index) {
  kernel_call_log::note("logic_streaming_worker", iterations, " cell=%s probe_index=%llu",
                        kernel_cell_state(cell), value_of(probe_index));
  real_logic_streaming_worker(iterations, cell, probe_index);
}
